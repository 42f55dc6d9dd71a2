#pragma once
// The values an export set takes from a data file: its header lines (each
// label as this program writes it, then its older form), its run parameters
// and its dyes. One reading for the Export Data Sets command and for a data
// file added to an export document, so both write the same numbers.
struct ExportFileSet;
class DataSet;

void ExportSetFromHeader(const DataSet& ds, ExportFileSet& set);
