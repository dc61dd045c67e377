#pragma once

#include <QString>

// What the lookup dialog calls the tables and columns that the lookup catalogue (catalog/Def_QConsulta)
// names, so that a clerk reads words rather than the database's names. Names compare without regard to case,
// as the databases spell them differently (PostgreSQL in lower case).
namespace suite::lookup {

// The rows of a table in words, as they go after "Consulta de": "artículos" for V_MA_ARTICULOS and
// MA_ARTICULOS, "rubros", "tipos de artículo", "cuentas", "unidades" for the tables of the stock module. Any
// other name is put in words from its parts: the prefix of its family (V_, TA_, MA_, MV_, P_TA_, P_MA_, P_)
// left out, its words split at "_" and where a capital follows a small letter, in small letters
// ("V_TA_MotivoStock": "motivo stock"); empty when nothing is left.
QString tableWords(const QString& table);

// The dialog's title: "Consulta de rubros"; "Consulta" alone for a name with no words in it.
QString lookupTitle(const QString& table);

// The heading of a column, one style for every table:
//
//   column                              heading
//   Codigo                              Código
//   a key named Id… or ID… (those       Código
//   that the catalogue derives:
//   IdArticulo, IDRUBRO, IDCLIENTE, …)
//   ID                                  Número
//   Descripcion                         Descripción
//   Razon_Social                        Razón social
//   Nombre, Nombres, Apellido           Nombre, Nombres, Apellido
//   NombreEmpresa                       Empresa
//   Codigo_sucursal                     Sucursal
//   Patente, Modelo                     Patente, Modelo
//   Periodo                             Período
//   Asunto                              Asunto
//
// Any other column is headed by its name as the database spells it.
QString columnCaption(const QString& column, bool key = false);

}  // namespace suite::lookup
