// A row of a table of cases, built by name: its own name, then the fields it
// needs, each set by its name; every other field keeps its default. In a test
// file: const auto Row = NamedRow<Case>; then Row("Name", [](Case& c) { ... }).
#ifndef QUENDRIX_TESTS_NAMED_ROW_H
#define QUENDRIX_TESTS_NAMED_ROW_H

template <class Case>
Case NamedRow(const char* name, void (*set)(Case&)) {
  Case row;
  row.name = name;
  set(row);
  return row;
}

#endif
