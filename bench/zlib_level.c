/* For the compression benchmark only (bench/zlib_levels.sh): preloaded into a process, makes every
 * compress2() call use the level that BENCH_ZLIB_LEVEL names (1 to 9), or libdeflate at that level when
 * BENCH_DEFLATE=libdeflate, whatever level the caller asked for. The output is a zlib stream either way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <libdeflate.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

int compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level) {
  const char* chosen = getenv("BENCH_ZLIB_LEVEL");
  if (chosen) level = atoi(chosen);
  const char* engine = getenv("BENCH_DEFLATE");
  if (engine && strcmp(engine, "libdeflate") == 0) {
    struct libdeflate_compressor* c = libdeflate_alloc_compressor(level < 1 ? 6 : level);
    if (!c) return Z_MEM_ERROR;
    const size_t n = libdeflate_zlib_compress(c, source, sourceLen, dest, *destLen);
    libdeflate_free_compressor(c);
    if (n == 0) return Z_BUF_ERROR;
    *destLen = n;
    return Z_OK;
  }
  static int (*real)(Bytef*, uLongf*, const Bytef*, uLong, int);
  if (!real) real = (int (*)(Bytef*, uLongf*, const Bytef*, uLong, int))dlsym(RTLD_NEXT, "compress2");
  return real(dest, destLen, source, sourceLen, level);
}
