// The zip writers Debian ships, run by the tests on a tree of files: Info-ZIP
// zip, 7z, bsdtar, Python's zipfile and Go's archive/zip. Each writer is a
// program found on PATH; a test without it skips.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The full path of `name` on PATH; empty when it is not there.
std::string FindProgram(const std::string& name);

// Runs `arguments` (the first a program name, looked up on PATH) in
// `workDir`, keeping its output files in `scratch` and what it printed in
// `log`; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& arguments, const std::string& workDir,
                const std::string& scratch, std::string& log);

// Game-like files below `root` (created): nested directories, an empty one,
// Chinese names, an empty file, random and compressible data (over 1 MiB in
// all, so that entries are decoded ahead), each modified at an odd second.
void MakeSourceTree(const std::string& root);

// Writes the archive `archive` of everything below `source` with the writer
// named by `writer`, using `scratch` for its own files:
//   "zip", "zip-fz" (zip64 fields forced), "7z", "bsdtar", "bsdtar-zip64",
//   "python", "python-zip64" (zip64 local headers forced),
//   "go-zip64" (65,535 entries and more: zip64 end records),
//   "go-after-program" (the same behind a PE program, offsets counted from
//   the file's start).
// False, with the writer's output in `log`, when it failed.
bool WriteWithArchiver(const std::string& writer, const std::string& source,
                       const std::string& archive, const std::string& scratch, std::string& log);

// Writes the archive `archive` of the files `names` (relative to `source`,
// in that order) with every entry stored, as the writer named by `writer`
// writes archives too large for 32-bit fields: "zip-fz", "7z", "bsdtar",
// "python" or "go". False, with the writer's output in `log`, when it failed.
bool WriteStoredInOrder(const std::string& writer, const std::string& source,
                        const std::vector<std::string>& names, const std::string& archive,
                        const std::string& scratch, std::string& log);

// The program a writer needs.
std::string ProgramOfWriter(const std::string& writer);

}  // namespace testing_support
