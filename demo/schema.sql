-- The stock module's demo database. Plain SQL that loads unchanged on SQLite and on PostgreSQL: unquoted names
-- (PostgreSQL folds them to lower case, SQLite keeps them as written; both compare them without regard to case),
-- VARCHAR and NUMERIC types, indexes on columns and on UPPER() of columns, no engine-specific clauses.

-- Configuration values by key. No key constraint: the program reads the first row a key has, and keys may be
-- stored with blanks around them.
CREATE TABLE TA_CONFIGURACION (
  CLAVE VARCHAR(50) NOT NULL,
  Valor VARCHAR(255)
);

-- Report catalogue: report name to report file (relative to the program's folder).
CREATE TABLE TA_REPORTES (
  NOMBRE VARCHAR(50) NOT NULL,
  Archivo VARCHAR(255)
);

-- Categories ("rubros").
CREATE TABLE TA_RUBROS (
  IDRUBRO VARCHAR(4) NOT NULL PRIMARY KEY,
  DESCRIPCION VARCHAR(50) NOT NULL
);

CREATE TABLE TA_TIPOARTICULO (
  IDTIPO VARCHAR(4) NOT NULL PRIMARY KEY,
  DESCRIPCION VARCHAR(50) NOT NULL
);

CREATE TABLE TA_UNIDADES (
  IDUNIDAD VARCHAR(4) NOT NULL PRIMARY KEY,
  DESCRIPCION VARCHAR(30) NOT NULL,
  ABREVIATURA VARCHAR(6) NOT NULL
);

-- Accounts; the articles' suppliers are the accounts of type 'P'.
CREATE TABLE MA_CUENTAS (
  Codigo VARCHAR(15) NOT NULL PRIMARY KEY,
  Descripcion VARCHAR(60) NOT NULL,
  TipoCuenta VARCHAR(1) NOT NULL,
  Cuit VARCHAR(13),
  Localidad VARCHAR(40),
  Telefono VARCHAR(20)
);

CREATE TABLE MA_ARTICULOS (
  IdArticulo VARCHAR(25) NOT NULL PRIMARY KEY,
  Descripcion VARCHAR(50) NOT NULL,
  IdRubro VARCHAR(4) REFERENCES TA_RUBROS (IDRUBRO),
  IdTipo VARCHAR(4) REFERENCES TA_TIPOARTICULO (IDTIPO),
  CuentaProveedor VARCHAR(15) REFERENCES MA_CUENTAS (Codigo),
  IdUnidad VARCHAR(4) REFERENCES TA_UNIDADES (IDUNIDAD),
  UsaSerie SMALLINT DEFAULT 0 NOT NULL,
  UsaLote SMALLINT DEFAULT 0 NOT NULL,
  Exento SMALLINT DEFAULT 0 NOT NULL,
  Suspendido SMALLINT DEFAULT 0 NOT NULL,
  Stock NUMERIC(14, 3) DEFAULT 0 NOT NULL,
  Costo NUMERIC(14, 2) DEFAULT 0 NOT NULL,
  Precio1 NUMERIC(14, 2) DEFAULT 0 NOT NULL,
  Precio2 NUMERIC(14, 2) DEFAULT 0 NOT NULL,
  Precio3 NUMERIC(14, 2) DEFAULT 0 NOT NULL,
  Precio4 NUMERIC(14, 2) DEFAULT 0 NOT NULL,
  Precio5 NUMERIC(14, 2) DEFAULT 0 NOT NULL
);

-- The report's sorts (code, category, supplier, type, description) and ranges, each with the code as
-- tie-breaker, so that a sorted report is one index walk without a sort. The report compares and sorts text
-- without regard to letter case, by its upper-case form with the exact text after it (reports/FORMAT.md), so
-- the indexes hold the same expressions: an index on the bare column would serve neither. The lookup dialog
-- pages through a table in key order, which walks the primary key; its search (the start of a code, any part
-- of a description, without regard to case or accents) can use no index and is checked row by row on that walk.
CREATE INDEX IX_ARTICULOS_CODIGO ON MA_ARTICULOS (UPPER(IdArticulo), IdArticulo);
CREATE INDEX IX_ARTICULOS_DESCRIPCION
  ON MA_ARTICULOS (UPPER(Descripcion), Descripcion, UPPER(IdArticulo), IdArticulo);
CREATE INDEX IX_ARTICULOS_RUBRO ON MA_ARTICULOS (UPPER(IdRubro), IdRubro, UPPER(IdArticulo), IdArticulo);
CREATE INDEX IX_ARTICULOS_PROVEEDOR
  ON MA_ARTICULOS (UPPER(CuentaProveedor), CuentaProveedor, UPPER(IdArticulo), IdArticulo);
CREATE INDEX IX_ARTICULOS_TIPO ON MA_ARTICULOS (UPPER(IdTipo), IdTipo, UPPER(IdArticulo), IdArticulo);
CREATE INDEX IX_CUENTAS_DESCRIPCION ON MA_CUENTAS (Descripcion);
CREATE INDEX IX_RUBROS_DESCRIPCION ON TA_RUBROS (DESCRIPCION);
CREATE INDEX IX_TIPOARTICULO_DESCRIPCION ON TA_TIPOARTICULO (DESCRIPCION);

-- What the report request names, with the columns spelt as its formulas spell them, plus what a stock report
-- prints: unit, descriptions of category and type for the group headers, the supplier's name.
CREATE VIEW V_MA_ARTICULOS AS
SELECT
  a.IdArticulo AS IdArticulo,
  a.Descripcion AS Descripcion,
  a.IdRubro AS idrubro,
  r.DESCRIPCION AS DescRubro,
  a.IdTipo AS idTipo,
  t.DESCRIPCION AS DescTipo,
  a.CuentaProveedor AS cuentaproveedor,
  c.Descripcion AS NombreProveedor,
  a.UsaSerie AS USASERIE,
  a.UsaLote AS USALOTE,
  a.Exento AS EXENTO,
  a.Suspendido AS SUSPENDIDO,
  a.Stock AS Stock,
  u.ABREVIATURA AS Unidad,
  a.Costo AS Costo,
  a.Precio1 AS Precio1,
  a.Precio2 AS Precio2,
  a.Precio3 AS Precio3,
  a.Precio4 AS Precio4,
  a.Precio5 AS precio5
FROM MA_ARTICULOS a
LEFT JOIN TA_RUBROS r ON r.IDRUBRO = a.IdRubro
LEFT JOIN TA_TIPOARTICULO t ON t.IDTIPO = a.IdTipo
LEFT JOIN MA_CUENTAS c ON c.Codigo = a.CuentaProveedor
LEFT JOIN TA_UNIDADES u ON u.IDUNIDAD = a.IdUnidad;

CREATE VIEW V_TA_RUBROS AS
SELECT IDRUBRO, DESCRIPCION FROM TA_RUBROS;

CREATE VIEW V_TA_TIPOARTICULO AS
SELECT IDTIPO, DESCRIPCION FROM TA_TIPOARTICULO;
