#include "SystemError.h"

#include <sys/resource.h>

#include <QLocale>
#include <cerrno>
#include <cstring>

namespace suite::platform {

long long fileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long long>(limit.rlim_cur);
}

QString systemErrorText(int error) {
  switch (error) {
    case ENOSPC:
      return QStringLiteral("no queda espacio en el disco");
    case EDQUOT:
      return QStringLiteral("se llegó a la cuota de disco del usuario");
    case EFBIG: {
      const long long limit = fileSizeLimit();
      if (limit < 0) return QStringLiteral("el archivo pasa el tamaño máximo que admite el disco");
      const QLocale spanish(QLocale::Spanish);
      const QString size = limit % 1024 == 0 ? QStringLiteral("%1 KB").arg(spanish.toString(limit / 1024))
                                             : QStringLiteral("%1 bytes").arg(spanish.toString(limit));
      return QStringLiteral(
                 "el archivo llegó al tamaño máximo que el sistema deja escribir a este programa "
                 "(ulimit -f: %1)")
          .arg(size);
    }
    case EACCES:
    case EPERM:
      return QStringLiteral("no hay permiso para escribir ahí");
    case EROFS:
      return QStringLiteral("el disco es de solo lectura");
    case ENOENT:
      return QStringLiteral("la carpeta no existe");
    case ENOTDIR:
      return QStringLiteral("una parte de la ruta no es una carpeta");
    case EISDIR:
      return QStringLiteral("es una carpeta");
    case ENAMETOOLONG:
      return QStringLiteral("el nombre es demasiado largo");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("hay demasiados archivos abiertos");
    case EIO:
      return QStringLiteral("error de lectura o escritura en el disco");
    case ETXTBSY:
    case EBUSY:
      return QStringLiteral("el archivo está en uso");
    case EEXIST:
      return QStringLiteral("ya existe");
    case ENOMEM:
      return QStringLiteral("no queda memoria");
    case EINTR:
      return QStringLiteral("la operación se interrumpió");
    case ELOOP:
      return QStringLiteral("la ruta tiene demasiados enlaces simbólicos");
    case ENXIO:
    case ENODEV:
      return QStringLiteral("el dispositivo no está disponible");
    case EPIPE:
      return QStringLiteral("el otro extremo se cerró");
    case EXDEV:
      return QStringLiteral("el destino está en otro disco");
    case 0:
      return QStringLiteral("el disco no aceptó todos los datos");
    default:
      // Rare enough to have no words of ours: the system's own text, with its number to look up.
      return QStringLiteral("error del sistema %1 (%2)")
          .arg(error)
          .arg(QString::fromLocal8Bit(std::strerror(error)));
  }
}

}  // namespace suite::platform
