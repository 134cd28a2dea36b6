#pragma once

// Symbols of the data access library that host, module and tests use. Exceptions thrown across
// the library boundary need their type information exported too.
#define KORVA_DB_EXPORT __attribute__((visibility("default")))
