// make_demo_db: creates the stock module's demo database with Spanish-language sample data.
//
//   make_demo_db --out FILE.db [--articles N] [--seed S] [--csv DIR]
//
// --out writes an SQLite database (replacing the file), --csv writes the same rows as one CSV file per table
// (header line, NULL as an unquoted empty field) for loading into PostgreSQL with COPY. The same seed always
// gives the same data.

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "schema_sql.h"

namespace {

// ---- values and the two places rows go to ----

struct Decimal {
  // Kept as a double and already rounded by whoever fills it in; neither sink rounds it to a
  // meaningful precision itself.
  double value;
  // Digits after the decimal point in the CSV text. The SQLite sink ignores it and stores the
  // plain number.
  int places;
};
using Value = std::variant<std::monostate, std::string, long long, Decimal>;  // monostate is NULL
using Row = std::vector<Value>;

// Takes tables one at a time: beginTable, then any number of rows, then endTable. Values match
// columns by position, and no sink checks that the counts agree, so a row must hold exactly one
// value for each column named in beginTable.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void beginTable(const std::string& table, const std::vector<std::string>& columns) = 0;
  virtual void row(const Row& values) = 0;
  virtual void endTable() = 0;
};

// Writes rows through one prepared INSERT at a time. The constructor opens a transaction that
// stays open across all the tables, so whoever uses the sink must run COMMIT through exec at the
// end.
class SqliteSink final : public RowSink {
 public:
  explicit SqliteSink(const std::string& path) {
    // A missing file is no error here: remove just returns false, so the first run works like
    // later ones.
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
      throw std::runtime_error("cannot create " + path + ": " + sqlite3_errmsg(db_));
    }
    // Nothing to recover if the build is interrupted: the file is made anew each time.
    exec("PRAGMA journal_mode = OFF");
    // Writes are handed to the system without waiting for the disk, which matters for the speed of
    // a large build.
    exec("PRAGMA synchronous = OFF");
    // Without an explicit transaction, each INSERT would be committed on its own.
    exec("BEGIN");
  }
  ~SqliteSink() override {
    // The statement must go before the connection, because sqlite3_close refuses to close while
    // one is still prepared. It is non-null here only if an exception came between beginTable and
    // endTable; finalizing null does nothing.
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // SQLite allocates the message, so it is copied into a string first and then freed, before
      // the throw leaves the function.
      std::string text = message ? message : "unknown error";
      sqlite3_free(message);
      throw std::runtime_error("SQLite: " + text + " in: " + sql.substr(0, 80));
    }
  }

  // Builds and prepares the INSERT for the table, which must already exist or the prepare fails.
  // Names cannot be bound as parameters, so they go into the SQL as they are; TA_RUBROS gives
  // "INSERT INTO TA_RUBROS (IDRUBRO, DESCRIPCION) VALUES (?, ?)".
  void beginTable(const std::string& table, const std::vector<std::string>& columns) override {
    std::string sql = "INSERT INTO " + table + " (";
    std::string marks;
    for (size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? ", " : "") + columns[i];
      marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
      throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
  }

  void row(const Row& values) override {
    for (size_t i = 0; i < values.size(); ++i) {
      // SQLite numbers its parameters from 1, the vector from 0.
      const int n = static_cast<int>(i + 1);
      const Value& v = values[i];
      if (const auto* text = std::get_if<std::string>(&v)) {
        // SQLITE_STATIC makes SQLite keep the pointer rather than copy the text. That holds
        // because the row outlives the step below, and the next row binds its own values before
        // stepping again.
        sqlite3_bind_text(insert_, n, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
      } else if (const auto* integer = std::get_if<long long>(&v)) {
        sqlite3_bind_int64(insert_, n, *integer);
      } else if (const auto* decimal = std::get_if<Decimal>(&v)) {
        sqlite3_bind_double(insert_, n, decimal->value);
      } else {
        sqlite3_bind_null(insert_, n);
      }
    }
    // An INSERT returns no rows, so SQLITE_DONE is its one successful result.
    if (sqlite3_step(insert_) != SQLITE_DONE) {
      throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db_)));
    }
    // Makes the statement ready to run again. A reset keeps the old bindings, which is why a row
    // may not be shorter than the column list.
    sqlite3_reset(insert_);
  }

  void endTable() override {
    sqlite3_finalize(insert_);
    // Cleared so that the destructor does not finalize the same statement twice.
    insert_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

// Reuses one stream for all the tables, so each must be closed by endTable before the next
// beginTable opens its file.
class CsvSink final : public RowSink {
 public:
  explicit CsvSink(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }

  void beginTable(const std::string& table, const std::vector<std::string>& columns) override {
    // Binary mode keeps the line end a single "\n" on every platform; trunc discards what an
    // earlier run left.
    out_.open(folder_ / (table + ".csv"), std::ios::binary | std::ios::trunc);
    if (!out_) {
      throw std::runtime_error("cannot write " + (folder_ / (table + ".csv")).string());
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      out_ << (i ? "," : "") << columns[i];
    }
    out_ << '\n';
  }

  // Puts the line together in memory and writes it in one go. A NULL matches none of the branches
  // below and so adds nothing between its commas.
  void row(const Row& values) override {
    std::string line;
    char number[64];
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) {
        line += ',';
      }
      const Value& v = values[i];
      if (const auto* text = std::get_if<std::string>(&v)) {
        // Always quoted: a quoted empty field is an empty text, an unquoted one is NULL.
        line += '"';
        for (char c : *text) {
          line += c;
          // A quote inside a text is doubled: Llave francesa 8" Andes becomes "Llave francesa 8""
          // Andes". Going byte by byte is fine for UTF-8, since no byte of a multi-byte character
          // equals a quote.
          if (c == '"') {
            line += '"';
          }
        }
        line += '"';
      } else if (const auto* integer = std::get_if<long long>(&v)) {
        line += std::to_string(*integer);
      } else if (const auto* decimal = std::get_if<Decimal>(&v)) {
        // The value 12.5 with 3 places gives 12.500. The program never calls setlocale, so the
        // decimal sign is a point and cannot be mistaken for the field separator.
        std::snprintf(number, sizeof number, "%.*f", decimal->places, decimal->value);
        line += number;
      }
    }
    line += '\n';
    out_ << line;
  }

  void endTable() override { out_.close(); }

 private:
  std::filesystem::path folder_;
  std::ofstream out_;
};

// Passes each call on to every sink in the order they were added. It does not own them: they must
// stay alive while it is in use. If one throws, those after it do not get the call.
class Sinks {
 public:
  void add(RowSink* sink) { sinks_.push_back(sink); }
  void beginTable(const std::string& table, const std::vector<std::string>& columns) {
    for (RowSink* s : sinks_) s->beginTable(table, columns);
  }
  void row(const Row& values) {
    for (RowSink* s : sinks_) s->row(values);
  }
  void endTable() {
    for (RowSink* s : sinks_) s->endTable();
  }

 private:
  std::vector<RowSink*> sinks_;
};

// ---- deterministic randomness (the standard distributions differ between libraries) ----

class Random {
 public:
  // Unsigned arithmetic wraps, so any seed is accepted; seed 0 starts at state 1.
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  // The state only moves by a fixed step, and the shifts and multiplications turn it into the
  // result. Every other method draws through here exactly once, so results depend on the number
  // and order of earlier calls.
  uint64_t next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be zero, as the remainder would divide by it. The bias of the
  // remainder is negligible for the small n used here.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result can
  // be 0 but never 1.
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  // A p of 0 is never true and a p of 1 always is. A number is drawn either way, so changing a
  // share does not by itself shift the draws that follow.
  bool chance(double p) { return unit() < p; }
  template <class T, size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    // The list must not be empty, or below would divide by zero.
    return items[below(items.size())];
  }

 private:
  uint64_t state_;
};

// ---- the catalogues ----

struct Unit {
  const char* id;
  const char* description;
  const char* abbreviation;
  // Decides whether stock is drawn in thousandths or in whole pieces.
  bool fractional;
};
// The first entry is also what unitById returns for an id it does not find.
constexpr std::array kUnits = {
    Unit{"UN", "Unidad", "un", false},        Unit{"KG", "Kilogramo", "kg", true},
    Unit{"LT", "Litro", "l", true},           Unit{"MT", "Metro", "m", true},
    Unit{"CJ", "Caja", "caja", false},        Unit{"PAR", "Par", "par", false},
    Unit{"M2", "Metro cuadrado", "m²", true}, Unit{"M3", "Metro cúbico", "m³", true},
};

struct ArticleType {
  const char* id;
  const char* description;
};
// The first entry is given extra weight in writeArticles, so its position matters.
constexpr std::array kTypes = {
    ArticleType{"NAC", "Nacional"},
    ArticleType{"IMP", "Importado"},
    ArticleType{"REV", "Reventa"},
    ArticleType{"FAB", "Fabricación propia"},
    ArticleType{"OFE", "Oferta de temporada"},
};

// An article family and the sizes or presentations it comes in.
struct Product {
  const char* name;
  // One is appended to the name in each article's description, so the list may not be empty.
  std::vector<const char*> variants;
  // Null means the category's unit applies. Cable unipolar, for example, is sold in MT although
  // its category uses UN.
  const char* unit = nullptr;  // when it is not sold in its category's unit
};

struct Category {
  // Also the key into kCostRanges, and its first three letters begin the article code.
  const char* id;
  const char* description;
  const char* unit;  // the usual unit of its articles
  std::vector<Product> products;
  // A probability from 0 to 1 tried for each article, so the real share varies around it.
  double serialShare;             // share of articles sold with serial numbers
  double lotShare;                // share sold by lot
  // Counted from 0, while supplier codes count from 1: index 6 is the supplier with code P0007.
  std::vector<size_t> suppliers;  // indexes into kSuppliers of those who usually sell them
};

// Built on the first call and kept until the program ends, so references into it stay valid. The
// order of entries is part of the generated data: adding or moving one changes what a given seed
// produces.
const std::vector<Category>& categories() {
  static const std::vector<Category> list = {
      {"HERR",
       "Herramientas",
       "UN",
       {{"Martillo de carpintero", {"16 oz", "20 oz", "27 mm"}},
        {"Destornillador Phillips", {"PH1", "PH2", "PH3", "x 6 piezas"}},
        {"Llave francesa", {"8\"", "10\"", "12\""}},
        {"Pinza universal", {"6\"", "7\"", "8\""}},
        {"Serrucho", {"18\"", "20\"", "22\""}},
        {"Cinta métrica", {"3 m", "5 m", "8 m"}},
        {"Nivel de burbuja", {"30 cm", "60 cm", "120 cm"}},
        {"Taladro percutor", {"500 W", "650 W", "750 W"}},
        {"Amoladora angular", {"115 mm 720 W", "115 mm 850 W", "180 mm 2000 W"}},
        {"Juego de llaves combinadas", {"8 a 19 mm x 12", "6 a 22 mm x 14"}},
        {"Sierra caladora", {"450 W", "600 W"}},
        {"Juego de mechas para metal", {"1 a 10 mm x 19", "1 a 13 mm x 25"}},
        {"Formón", {"12 mm", "19 mm", "25 mm"}}},
       0.15,
       0.0,
       {6, 1, 5}},
      {"PINT",
       "Pinturería",
       "UN",
       {{"Látex interior", {"blanco 4 l", "blanco 10 l", "blanco 20 l"}},
        {"Látex exterior", {"blanco 4 l", "blanco 20 l", "gris perla 4 l"}},
        {"Esmalte sintético", {"blanco 1 l", "negro 1 l", "verde inglés 1 l", "azul marino 4 l"}},
        {"Barniz marino", {"1 l", "4 l"}},
        {"Convertidor de óxido", {"rojo 1 l", "gris 1 l", "negro 4 l"}},
        {"Rodillo de lana", {"17 cm", "22 cm"}},
        {"Pincel de cerda", {"n.º 10", "n.º 20", "n.º 30"}},
        {"Enduído plástico", {"1 kg", "4 kg", "10 kg"}},
        {"Impermeabilizante para techos", {"4 kg", "10 kg", "20 kg"}}},
       0.0,
       0.25,
       {2, 0}},
      {"ELEC",
       "Electricidad",
       "UN",
       {{"Cable unipolar", {"1,5 mm²", "2,5 mm²", "4 mm²", "6 mm²"}, "MT"},
        {"Interruptor termomagnético", {"1 x 10 A", "2 x 16 A", "2 x 25 A", "4 x 40 A"}},
        {"Disyuntor diferencial", {"2 x 25 A 30 mA", "2 x 40 A 30 mA", "4 x 40 A 30 mA"}},
        {"Tomacorriente doble", {"10 A", "20 A"}},
        {"Lámpara LED", {"9 W luz fría", "12 W luz cálida", "18 W luz fría"}},
        {"Prolongador", {"3 tomas 1,5 m", "5 tomas 3 m"}},
        {"Caja de paso", {"10 x 10 cm", "15 x 15 cm"}},
        {"Cinta aisladora", {"10 m", "20 m"}},
        {"Portalámparas", {"E27", "E14"}}},
       0.05,
       0.0,
       {3, 14, 5}},
      {"PLOM",
       "Plomería y Sanitarios",
       "UN",
       {{"Caño de polipropileno", {"1/2\" x 4 m", "3/4\" x 4 m", "1\" x 4 m"}},
        {"Codo a 90°", {"1/2\"", "3/4\"", "1\""}},
        {"Llave de paso", {"1/2\"", "3/4\""}},
        {"Canilla monocomando", {"para cocina", "para lavatorio"}},
        {"Flexible de acero", {"30 cm", "40 cm", "50 cm"}},
        {"Sifón de PVC", {"40 mm", "50 mm"}},
        {"Tanque de agua", {"500 l", "1000 l"}},
        {"Caño de PVC", {"40 mm x 4 m", "110 mm x 4 m"}},
        {"Teflón", {"1/2\" x 10 m", "3/4\" x 20 m"}}},
       0.0,
       0.0,
       {4, 11}},
      {"BULO",
       "Bulonería y Fijaciones",
       "CJ",
       {{"Tornillo autoperforante", {"8 x 1/2\" x 100", "10 x 3/4\" x 100"}},
        {"Bulón cabeza hexagonal", {"M6 x 30 x 50", "M8 x 40 x 50", "M10 x 50 x 25"}},
        {"Tarugo de nylon", {"n.º 6 x 100", "n.º 8 x 100", "n.º 10 x 50"}},
        {"Arandela plana", {"M6 x 100", "M8 x 100"}},
        {"Clavo punta París", {"1 1/2\"", "2\"", "3\""}, "KG"},
        {"Remache pop", {"3,2 x 10 x 100", "4,8 x 16 x 50"}},
        {"Varilla roscada", {"1/4\" x 1 m", "3/8\" x 1 m"}}},
       0.0,
       0.1,
       {15, 1}},
      {"JARD",
       "Jardinería",
       "UN",
       {{"Manguera reforzada", {"1/2\"", "3/4\""}, "MT"},
        {"Tijera de podar", {"20 cm", "de dos manos 60 cm"}},
        {"Pala ancha", {"mango corto", "mango largo"}},
        {"Rastrillo", {"12 dientes", "16 dientes"}},
        {"Regadera", {"5 l", "10 l"}},
        {"Tierra fértil", {"25 dm³", "50 dm³"}},
        {"Semillas de césped", {"500 g", "1 kg", "5 kg"}},
        {"Carretilla", {"70 l", "90 l"}}},
       0.0,
       0.2,
       {17, 12}},
      {"ALMA",
       "Almacén",
       "UN",
       {{"Yerba mate", {"500 g", "1 kg", "suelta"}},
        {"Azúcar", {"1 kg"}},
        {"Harina 000", {"1 kg"}},
        {"Fideos tirabuzón", {"500 g"}},
        {"Arroz largo fino", {"500 g", "1 kg"}},
        {"Aceite de girasol", {"900 ml", "1,5 l"}},
        {"Dulce de leche", {"400 g", "1 kg"}},
        {"Café molido", {"250 g", "500 g"}},
        {"Té en saquitos", {"x 25", "x 50"}},
        {"Mermelada de durazno", {"390 g", "454 g"}}},
       0.0,
       0.6,
       {7, 0}},
      {"BEBI",
       "Bebidas",
       "UN",
       {{"Agua mineral", {"500 ml", "1,5 l", "6 l"}},
        {"Soda en sifón", {"1,5 l", "2 l"}},
        {"Jugo de naranja", {"1 l", "1,5 l"}},
        {"Gaseosa cola", {"500 ml", "1,5 l", "2,25 l"}},
        {"Vino tinto Malbec", {"750 ml", "caja x 6"}},
        {"Cerveza rubia", {"lata 473 ml", "1 l"}}},
       0.0,
       0.7,
       {8, 0}},
      {"LIMP",
       "Limpieza",
       "UN",
       {{"Lavandina", {"1 l", "2 l", "5 l"}},
        {"Detergente", {"500 ml", "750 ml", "5 l"}},
        {"Limpiador multiuso", {"900 ml", "5 l"}},
        {"Esponja de acero", {"x 3", "x 6"}},
        {"Trapo de piso", {"gris", "blanco", "x 3"}},
        {"Escoba", {"de paja", "de nylon"}},
        {"Secador de goma", {"40 cm", "60 cm"}},
        {"Jabón en polvo", {"800 g", "3 kg"}}},
       0.0,
       0.4,
       {9, 7}},
      {"BAZA",
       "Bazar",
       "UN",
       {{"Pava eléctrica", {"1 l", "1,7 l"}},
        {"Juego de vasos", {"x 6", "x 12"}},
        {"Cuchillo de asado", {"hoja 12 cm", "hoja 15 cm"}},
        {"Tabla de picar", {"de madera", "de plástico"}},
        {"Termo de acero", {"1 l", "1,2 l"}},
        {"Sartén antiadherente", {"24 cm", "28 cm"}},
        {"Mate de calabaza", {"forrado", "con virola"}},
        {"Olla de aluminio", {"n.º 20", "n.º 24", "n.º 28"}}},
       0.1,
       0.0,
       {10, 5}},
      {"CONS",
       "Construcción",
       "UN",
       {{"Cemento portland", {"25 kg", "50 kg"}},
        {"Cal hidráulica", {"25 kg", "30 kg"}},
        {"Arena fina", {"lavada", "de río"}, "M3"},
        {"Ladrillo hueco", {"8 x 18 x 33", "12 x 18 x 33", "18 x 18 x 33"}},
        {"Hierro aletado", {"del 6 x 12 m", "del 8 x 12 m", "del 10 x 12 m"}},
        {"Malla sima", {"15 x 15 4,2 mm", "15 x 25 5 mm"}},
        {"Membrana asfáltica", {"4 mm con aluminio", "4 mm geotextil"}, "M2"},
        {"Adhesivo cerámico", {"30 kg"}}},
       0.0,
       0.3,
       {16, 11, 12}},
      {"SEGU",
       "Seguridad Industrial",
       "PAR",
       {{"Guantes de vaqueta", {"talle 8", "talle 9", "talle 10"}},
        {"Anteojos de seguridad", {"claros", "oscuros"}},
        {"Casco", {"blanco", "amarillo"}},
        {"Protector auditivo", {"de copa", "endoaural"}},
        {"Botín de seguridad", {"talle 40", "talle 42", "talle 44"}},
        {"Barbijo N95", {"x 10", "x 20"}},
        {"Chaleco reflectivo", {"talle M", "talle L", "talle XL"}}},
       0.2,
       0.15,
       {13, 5}},
  };
  return list;
}

// Unit costs in pesos, by category: a bag of cement and a power drill do not cost alike.
struct CostRange {
  const char* category;
  // Must be above zero, because writeArticles takes its logarithm.
  double low;
  double high;
};
constexpr std::array kCostRanges = {
    CostRange{"HERR", 2500, 95000}, CostRange{"PINT", 1800, 65000}, CostRange{"ELEC", 350, 48000},
    CostRange{"PLOM", 250, 160000}, CostRange{"BULO", 400, 9000},   CostRange{"JARD", 900, 75000},
    CostRange{"ALMA", 450, 6500},   CostRange{"BEBI", 350, 9500},   CostRange{"LIMP", 300, 5500},
    CostRange{"BAZA", 1500, 42000}, CostRange{"CONS", 700, 28000},  CostRange{"SEGU", 1100, 38000},
};

// Goes through string_view to compare the characters; comparing the two pointers would compare
// addresses.
CostRange costRange(const char* category) {
  for (const CostRange& range : kCostRanges) {
    if (std::string_view(range.category) == category) return range;
  }
  // Lets a category without an entry still get a cost, from a deliberately wide range.
  return {category, 100, 100000};
}

constexpr std::array kBrands = {"Andes",  "Pampa",   "Cóndor",    "Ñandú",     "Tehuelche", "Quebracho",
                                "Huemul", "Lapacho", "Yaguareté", "Aconcagua", "Paraná",    "Araucaria"};

struct Supplier {
  const char* name;
  const char* city;
};
// The position of an entry gives its code and is what Category::suppliers refers to. New ones
// belong at the end; inserting one earlier would renumber those after it and point categories at
// other suppliers.
constexpr std::array kSuppliers = {
    Supplier{"Distribuidora Norte S.R.L.", "San Miguel de Tucumán"},
    Supplier{"Ferretera del Sur S.A.", "Bahía Blanca"},
    Supplier{"Pinturas Andinas S.A.", "Mendoza"},
    Supplier{"Eléctrica Cuyo S.R.L.", "San Juan"},
    Supplier{"Sanitarios Patagónicos S.A.", "Neuquén"},
    Supplier{"Importadora Río de la Plata S.A.", "Buenos Aires"},
    Supplier{"Herramientas Córdoba S.R.L.", "Córdoba"},
    Supplier{"Almacén Mayorista La Pampa S.A.", "Santa Rosa"},
    Supplier{"Bebidas del Litoral S.R.L.", "Rosario"},
    Supplier{"Química Limpia S.A.", "La Plata"},
    Supplier{"Bazar Güemes S.R.L.", "Salta"},
    Supplier{"Cerámicas Misiones S.A.", "Posadas"},
    Supplier{"Maderera El Ñandú S.R.L.", "Corrientes"},
    Supplier{"Seguridad Total S.A.", "Mar del Plata"},
    Supplier{"Cables y Conductores Andinos S.A.", "San Luis"},
    Supplier{"Bulonera Santafesina S.R.L.", "Santa Fe"},
    Supplier{"Corralón San Martín S.A.", "Río Cuarto"},
    Supplier{"Agroinsumos Entre Ríos S.R.L.", "Paraná"},
};

// ---- the tables ----

std::string supplierCode(size_t index) {
  char code[16];
  std::snprintf(code, sizeof code, "P%04zu", index + 1);
  return code;
}

// Rounds to whole cents here, so both sinks get the same amount: 1234.567 becomes 1234.57.
Decimal money(double value) {
  return {std::round(value * 100) / 100, 2};
}

void writeConfiguration(Sinks& out) {
  out.beginTable("TA_CONFIGURACION", {"CLAVE", "Valor"});
  const std::pair<const char*, const char*> rows[] = {
      {"NOMBRE", "Ferretería Los Andes S.A."},
      {"PIVA", "21"},
      {"NombreArticulos", "Artículos"},
      {"MostrarStockenConsultas", "SI"},
      {"TituloClientes", "Clientes"},
      {"TituloProveedores", "Proveedores"},
      {"CUIT", "30-71234567-9"},
      {"DOMICILIO", "Av. San Martín 1250, Mendoza"},
  };
  for (const auto& [key, value] : rows) {
    out.row({std::string(key), std::string(value)});
  }
  out.endTable();

  out.beginTable("TA_REPORTES", {"NOMBRE", "Archivo"});
  out.row({std::string("MA_Inv1"), std::string("reports/MA_Inv1.rep")});
  out.row({std::string("MA_Inv2"), std::string("reports/MA_Inv2.rep")});
  out.endTable();
}

// Writes the rows whose codes the articles refer to, ahead of the articles themselves. It draws
// nothing from Random.
void writeCodeTables(Sinks& out) {
  out.beginTable("TA_RUBROS", {"IDRUBRO", "DESCRIPCION"});
  for (const Category& c : categories()) {
    out.row({std::string(c.id), std::string(c.description)});
  }
  out.endTable();

  out.beginTable("TA_TIPOARTICULO", {"IDTIPO", "DESCRIPCION"});
  for (const ArticleType& t : kTypes) {
    out.row({std::string(t.id), std::string(t.description)});
  }
  out.endTable();

  out.beginTable("TA_UNIDADES", {"IDUNIDAD", "DESCRIPCION", "ABREVIATURA"});
  for (const Unit& u : kUnits) {
    out.row({std::string(u.id), std::string(u.description), std::string(u.abbreviation)});
  }
  out.endTable();

  out.beginTable("MA_CUENTAS", {"Codigo", "Descripcion", "TipoCuenta", "Cuit", "Localidad", "Telefono"});
  for (size_t i = 0; i < kSuppliers.size(); ++i) {
    char cuit[16];
    char phone[24];
    // The multiplication and remainder come before the sum, which therefore stays between 70000000
    // and 79999998 and always has eight digits. Index 1 gives 30-71234567-1.
    std::snprintf(cuit, sizeof cuit, "30-%08zu-%zu", 70000000 + i * 1234567 % 9999999, i % 10);
    // The remainders keep the middle part at 100 to 999 and the last at 1000 to 9999, so the width
    // never changes. Index 1 gives 0262 4137-1811.
    std::snprintf(phone, sizeof phone, "0%zu 4%03zu-%04zu", 261 + i, 100 + i * 37 % 900,
                  1000 + i * 811 % 9000);
    out.row({supplierCode(i), std::string(kSuppliers[i].name), std::string("P"), std::string(cuit),
             std::string(kSuppliers[i].city), std::string(phone)});
  }
  out.endTable();
}

const Unit& unitById(const char* id) {
  for (const Unit& u : kUnits) {
    if (std::string_view(u.id) == id) return u;
  }
  // An unknown id falls back to the first unit instead of failing.
  return kUnits[0];
}

// Draws each article completely before the next, from a generator that nothing else uses. With the
// same seed, a smaller count therefore gives the first rows of a larger one. Adding, removing or
// reordering a draw in the loop changes the data from that point on.
void writeArticles(Sinks& out, long count, Random& random) {
  out.beginTable("MA_ARTICULOS", {"IdArticulo", "Descripcion", "IdRubro", "IdTipo", "CuentaProveedor",
                                  "IdUnidad", "UsaSerie", "UsaLote", "Exento", "Suspendido", "Stock", "Costo",
                                  "Precio1", "Precio2", "Precio3", "Precio4", "Precio5"});
  const std::vector<Category>& cats = categories();
  // One slot for each of the 17 columns above. The row is reused, and every slot is assigned on
  // each pass, so nothing carries over from the previous article.
  Row row(17);
  for (long n = 1; n <= count; ++n) {
    const Category& category = cats[random.below(cats.size())];
    char id[32];
    // Article 42 in HERR becomes HER0000042. The running number alone makes the code unique,
    // whatever the prefix.
    std::snprintf(id, sizeof id, "%.3s%07ld", category.id, n);

    const Product& product = random.pick(category.products);
    std::string description = product.name;
    description += ' ';
    description += random.pick(product.variants);
    description += ' ';
    description += random.pick(kBrands);
    // The limit counts bytes, not letters. "Juego de llaves combinadas 8 a 19 mm x 12 Quebracho"
    // has 51 bytes and loses its last letter.
    if (description.size() > 50) {  // cut at a character boundary of the UTF-8 text
      // Byte 50 is the first one dropped. If it continues a character, the cut moves back to that
      // character's first byte, so the whole character goes rather than half of it.
      size_t cut = 50;
      while (cut > 0 && (static_cast<unsigned char>(description[cut]) & 0xC0) == 0x80) --cut;
      description.resize(cut);
    }

    const Unit& unit = unitById(product.unit ? product.unit : category.unit);
    // Fractional units get 0.000 to 800.000 in steps of 0.001; the others get whole numbers from 0
    // to 399.
    double stock =
        unit.fractional ? std::round(random.unit() * 800000) / 1000 : std::floor(random.unit() * 400);
    // About 6 in 100 articles are out of stock. The next test is independent and can replace this
    // zero with a negative stock of -1 to -20.
    if (random.chance(0.06)) stock = 0;
    if (random.chance(0.01)) stock = -std::floor(random.unit() * 20 + 1);  // sold before it was received
    const CostRange range = costRange(category.id);
    // Spreads the costs evenly on a logarithmic scale, so cheap articles outnumber dear ones. For
    // HERR, 2500 to 95000, a draw of 0.5 gives about 15411, where an even spread would give 48750.
    const double cost =
        std::exp(std::log(range.low) + random.unit() * (std::log(range.high) - std::log(range.low)));

    row[0] = std::string(id);
    row[1] = description;
    row[2] = std::string(category.id);
    // The second pick can also land on the first type, so it gets 0.55 + 0.45 / 5 = 64 % of the
    // articles and each of the other four 9 %.
    row[3] = std::string(random.chance(0.55) ? kTypes[0].id : random.pick(kTypes).id);
    // Nine in ten come from the category's usual suppliers; the rest from the whole list, which
    // includes those too.
    row[4] =
        supplierCode(random.chance(0.9) ? random.pick(category.suppliers) : random.below(kSuppliers.size()));
    row[5] = std::string(unit.id);
    // Flags are stored as 0 or 1, as Value has no boolean.
    row[6] = static_cast<long long>(random.chance(category.serialShare));
    row[7] = static_cast<long long>(random.chance(category.lotShare));
    row[8] = static_cast<long long>(random.chance(0.08));
    row[9] = static_cast<long long>(random.chance(0.04));
    row[10] = Decimal{stock, 3};
    row[11] = money(cost);
    // Each price is worked out from the unrounded cost and rounded on its own. A cost of 1000
    // gives 1450, 1350, 1280, 1200 and 1120.
    row[12] = money(cost * 1.45);  // list price
    row[13] = money(cost * 1.35);
    row[14] = money(cost * 1.28);
    row[15] = money(cost * 1.20);  // wholesale
    row[16] = money(cost * 1.12);
    out.row(row);
  }
  out.endTable();
}

// ---- the schema, split so that indexes are built after the rows are in ----

std::vector<std::string> schemaStatements() {
  // Comments are removed line by line before the text is split, so a semicolon inside a comment
  // does not end a statement. Both steps look at plain characters, so the schema must not have
  // "--" or ";" inside a quoted text.
  std::string text;
  std::string_view schema = kSchemaSql;
  while (!schema.empty()) {
    size_t end = schema.find('\n');
    std::string_view line = schema.substr(0, end);
    // A last line without a line break leaves the view empty, which ends the loop.
    schema = end == std::string_view::npos ? std::string_view() : schema.substr(end + 1);
    size_t comment = line.find("--");
    // Without a comment the position is npos, and substr then takes the whole line.
    text += line.substr(0, comment);
    text += '\n';
  }
  std::vector<std::string> statements;
  size_t start = 0;
  // Only text that ends in a semicolon becomes a statement; anything after the last one is
  // dropped.
  for (size_t semicolon; (semicolon = text.find(';', start)) != std::string::npos; start = semicolon + 1) {
    std::string statement = text.substr(start, semicolon - start);
    // Skips pieces that are blank once the comments are gone.
    if (statement.find_first_not_of(" \n\t\r") != std::string::npos) {
      statements.push_back(statement);
    }
  }
  return statements;
}

// Matches this exact spelling only. Another form, such as CREATE UNIQUE INDEX, counts as not being
// an index and runs before the rows are written.
bool isIndex(const std::string& statement) {
  return statement.find("CREATE INDEX") != std::string::npos;
}

// ---- the command line ----

struct Options {
  // Empty means no database is wanted; csv works the same way.
  std::string out;
  std::string csv;
  long articles = 3000;
  uint64_t seed = 1;
};

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "make_demo_db: " << problem << "\n"
            << "usage: make_demo_db --out FILE.db [--articles N] [--seed S] [--csv DIR]\n";
  // Status 2 marks a wrong command line, while main returns 1 when the build itself fails.
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value, so the loop's own step then goes past it: with --seed at 1, i
    // becomes 2 and the next pass starts at 3. The option's name was copied into arg and stays
    // right for the messages.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(arg + " needs a value");
      return argv[++i];
    };
    try {
      if (arg == "--out") {
        options.out = value();
      } else if (arg == "--csv") {
        options.csv = value();
      } else if (arg == "--articles") {
        options.articles = std::stol(value());
      } else if (arg == "--seed") {
        options.seed = std::stoull(value());
      } else {
        usage("unknown argument " + arg);
      }
    } catch (const std::logic_error&) {
      // std::stol and std::stoull throw invalid_argument for text and out_of_range for a number
      // too large; both derive from logic_error.
      usage(arg + " needs a number");
    }
  }
  // Checked after the loop because the options may come in any order. An empty value counts as not
  // given.
  if (options.out.empty() && options.csv.empty()) usage("give --out or --csv");
  if (options.articles < 0) usage("--articles cannot be negative");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  const auto started = std::chrono::steady_clock::now();
  try {
    Sinks sinks;
    std::unique_ptr<SqliteSink> sqlite;
    std::unique_ptr<CsvSink> csv;
    // Split once and gone through twice: everything but the indexes before the rows, the indexes
    // after them.
    const std::vector<std::string> statements = schemaStatements();
    if (!options.out.empty()) {
      sqlite = std::make_unique<SqliteSink>(options.out);
      for (const std::string& s : statements) {
        // The tables have to exist before the first beginTable prepares its INSERT.
        if (!isIndex(s)) sqlite->exec(s);
      }
      sinks.add(sqlite.get());
    }
    if (!options.csv.empty()) {
      csv = std::make_unique<CsvSink>(options.csv);
      sinks.add(csv.get());
    }

    Random random(options.seed);
    writeConfiguration(sinks);
    writeCodeTables(sinks);
    writeArticles(sinks, options.articles, random);

    if (sqlite) {
      for (const std::string& s : statements) {
        // Building an index once over the finished table is cheaper than updating it with every
        // insert.
        if (isIndex(s)) sqlite->exec(s);
      }
      // Ends the transaction that the SqliteSink constructor began.
      sqlite->exec("COMMIT");
      // Collects statistics for SQLite's query planner, so it has to come after the rows and the
      // indexes.
      sqlite->exec("ANALYZE");
    }
  } catch (const std::exception& e) {
    std::cerr << "make_demo_db: " << e.what() << '\n';
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "make_demo_db: " << options.articles << " articles";
  if (!options.out.empty()) std::cout << " in " << options.out;
  if (!options.csv.empty()) std::cout << (options.out.empty() ? " in " : " and ") << options.csv << "/*.csv";
  // Mixing printf with cout keeps its order because the standard streams are left synchronized
  // with C's stdio.
  std::printf(" (%.2f s)\n", seconds);
  return 0;
}
