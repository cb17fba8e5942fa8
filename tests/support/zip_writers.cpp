/*
 * Produces zip archives with several independent archivers. WriteWithArchiver packs a whole tree
 * and WriteStoredInOrder packs named files uncompressed; both choose the tool by the writer's
 * name, and write the Python and Go programs held here as strings to the scratch directory before
 * running them. Each path ends in Run, which finds the program, waits for it and gathers its
 * output in `log`. MakeSourceTree supplies a tree to pack, and ProgramOfWriter tells which program
 * a writer name needs.
 */
#include "tests/support/zip_writers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "tests/support/child_process.h"
#include "tests/support/minimal_pe.h"
#include "tests/support/sandbox.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Writes an archive of the tree in argv[2] to argv[1], with enough entries
// for zip64 end records; with argv[3], that file's bytes go in front and the
// offsets count from the start of the file.
const char kGoWriter[] = R"(package main

import (
	"archive/zip"
	"io"
	"os"
	"path/filepath"
)

func check(err error) {
	if err != nil {
		panic(err)
	}
}

func main() {
	out, err := os.Create(os.Args[1])
	check(err)
	source := os.Args[2]
	var program []byte
	if len(os.Args) > 3 {
		program, err = os.ReadFile(os.Args[3])
		check(err)
		_, err = out.Write(program)
		check(err)
	}
	w := zip.NewWriter(out)
	w.SetOffset(int64(len(program)))
	count := 0
	check(filepath.Walk(source, func(path string, info os.FileInfo, err error) error {
		check(err)
		rel, err := filepath.Rel(source, path)
		check(err)
		if rel == "." {
			return nil
		}
		header, err := zip.FileInfoHeader(info)
		check(err)
		header.Name = filepath.ToSlash(rel)
		if info.IsDir() {
			header.Name += "/"
		} else {
			header.Method = zip.Deflate
		}
		f, err := w.CreateHeader(header)
		check(err)
		count++
		if !info.IsDir() {
			in, err := os.Open(path)
			check(err)
			defer in.Close()
			_, err = io.Copy(f, in)
			check(err)
		}
		return nil
	}))
	for ; count < 65536; count++ {
		_, err := w.CreateHeader(&zip.FileHeader{Name: "many/", Method: zip.Store})
		check(err)
	}
	check(w.Close())
	check(out.Close())
}
)";

// Writes an archive of the tree in argv[2] to argv[1]; with argv[3] "1",
// every file goes through a zip64 local header.
const char kPythonWriter[] = R"(import os, sys, zipfile
out, source, force = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
    for root, dirs, files in os.walk(source):
        dirs.sort()
        for name in dirs:
            path = os.path.join(root, name)
            archive.write(path, os.path.relpath(path, source))
        for name in sorted(files):
            path = os.path.join(root, name)
            info = zipfile.ZipInfo.from_file(path, os.path.relpath(path, source))
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data, archive.open(info, "w", force_zip64=force) as entry:
                entry.write(data.read())
)";

// Writes argv[1] of the files named after argv[2] (the directory they are
// in), in that order, every entry stored. Go writes sizes in data
// descriptors, and zip64 ones for entries past 4 GiB.
const char kGoStoredWriter[] = R"(package main

import (
	"archive/zip"
	"io"
	"os"
	"path/filepath"
)

func check(err error) {
	if err != nil {
		panic(err)
	}
}

func main() {
	out, err := os.Create(os.Args[1])
	check(err)
	w := zip.NewWriter(out)
	for _, name := range os.Args[3:] {
		path := filepath.Join(os.Args[2], name)
		info, err := os.Stat(path)
		check(err)
		header, err := zip.FileInfoHeader(info)
		check(err)
		header.Name = name
		header.Method = zip.Store
		f, err := w.CreateHeader(header)
		check(err)
		in, err := os.Open(path)
		check(err)
		_, err = io.Copy(f, in)
		check(err)
		check(in.Close())
	}
	check(w.Close())
	check(out.Close())
}
)";

// Writes argv[1] of the files named after argv[2] (their directory), in
// that order, every entry stored.
const char kPythonStoredWriter[] = R"(import os, sys, zipfile
out, source, names = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
    for name in names:
        archive.write(os.path.join(source, name), name)
)";

// Settings for Go that keep it on this machine: a build cache of its own,
// and no module lookups.
std::map<std::string, std::string> GoEnvironment(const std::string& scratch) {
  // Modules can be off because the writers are single files that import only the standard library.
  // GOTOOLCHAIN=local keeps go from fetching another toolchain.
  return {{"GOCACHE", scratch + "/go-cache"}, {"GOPATH", scratch + "/go-path"},
          {"GO111MODULE", "off"}, {"GOFLAGS", ""}, {"GOPROXY", "off"}, {"GOTOOLCHAIN", "local"}};
}

// True only for exit status 0. `log` is filled either way, so a caller can show why a writer
// failed. `arguments` must hold at least the program's name.
bool Run(const std::vector<std::string>& arguments, const std::string& workDir,
         const std::map<std::string, std::string>& environment, const std::string& scratch,
         std::string& log) {
  std::vector<std::string> resolved = arguments;
  resolved[0] = FindProgram(arguments[0]);
  // A program that cannot be found is reported by name, without starting a child.
  if (resolved[0].empty()) {
    log = arguments[0] + " is not installed";
    return false;
  }
  // The file names are fixed, so runs sharing a scratch directory have to follow one another.
  const std::string out = scratch + "/writer.out";
  const std::string err = scratch + "/writer.err";
  ChildProcess child(resolved, environment, workDir, out, err);
  const int status = child.Wait();
  // Read only after Wait, when the output is complete. Standard output comes first and errors
  // after it, not in the order they were printed.
  log = ReadFile(out) + ReadFile(err);
  return status == 0;
}

// Modification times at odd seconds, which the MS-DOS date cannot hold.
void SetModified(const std::string& path, std::time_t seconds) {
  // The first entry is the access time, the second the modification time, both with zero
  // nanoseconds.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// Gives the full path of the first match, or an empty string when there is none. Without PATH, two
// standard directories are searched.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // With PATH "/a::/b" the pieces start at 0, 3 and 4: "/a" is tried, the empty piece is skipped
  // by the end > start test, then "/b" is tried. The last piece ends at the size, 6, so start
  // becomes 7 and the loop ends.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    const std::string candidate = directories.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

bool RunProgram(const std::vector<std::string>& arguments, const std::string& workDir,
                const std::string& scratch, std::string& log) {
  return Run(arguments, workDir, {}, scratch, log);
}

// The tree mixes cases that archivers may treat differently: names outside ASCII, an empty
// directory, an empty file, a few bytes, and larger files of differing content.
void MakeSourceTree(const std::string& root) {
  fs::create_directories(root + "/data/maps");
  // Nothing is put in this directory, so it reaches an archive only if the writer stores directory
  // entries.
  fs::create_directories(root + "/data/空目录");
  fs::create_directories(root + "/名字");
  WriteFile(root + "/readme.txt", "Orvane2\n");
  WriteFile(root + "/data/maps/level1.bin", RandomBytes(300000));
  std::string table;
  // The table is the same on each run and stops at the first row that reaches 1500000 bytes. That
  // takes about 150,000 rows, so the product peaks near 1.2 billion and still fits an int; a table
  // twice as large would overflow it.
  for (int i = 0; table.size() < 1500000; ++i) table += "row " + std::to_string(i * 7919 % 100003) + "\n";
  WriteFile(root + "/data/table.txt", table);
  WriteFile(root + "/名字/说明.txt", "说明");
  WriteFile(root + "/empty.txt", "");
  // 15 June 2021, 10:20:31 UTC, and a second apart from there.
  std::time_t seconds = 1623752431;
  // Times are set after all the files are written, since writing would change them again. The step
  // of two keeps the seconds odd, from 31 to 39. MS-DOS times count in steps of two seconds, so 31
  // cannot survive there and needs an extra timestamp field.
  for (const char* file : {"/readme.txt", "/data/maps/level1.bin", "/data/table.txt",
                           "/名字/说明.txt", "/empty.txt"}) {
    SetModified(root + file, seconds);
    seconds += 2;
  }
}

std::string ProgramOfWriter(const std::string& writer) {
  // rfind from position 0 can match only at the start, so this is a prefix test: "zip-fz" also
  // gives "zip". A name that none of the tests recognises counts as a Go writer, which is also the
  // fallback in the functions below.
  if (writer.rfind("zip", 0) == 0) return "zip";
  if (writer == "7z") return "7z";
  if (writer.rfind("bsdtar", 0) == 0) return "bsdtar";
  if (writer.rfind("python", 0) == 0) return "python3";
  return "go";
}

// zip, 7z and bsdtar run inside `source` and pack ".", which keeps the tree's own location out of
// the entry names. The scripts run in `scratch` and get `source` as an argument. Paths should be
// absolute, since a relative one would be looked up from the child's directory. zip and 7z add to
// an archive that already exists while the others start anew, so `archive` should be a fresh path.
bool WriteWithArchiver(const std::string& writer, const std::string& source,
                       const std::string& archive, const std::string& scratch, std::string& log) {
  if (writer == "zip") return Run({"zip", "-q", "-r", archive, "."}, source, {}, scratch, log);
  // -fz makes zip write zip64 fields even where the sizes do not need them.
  if (writer == "zip-fz") {
    return Run({"zip", "-q", "-r", "-fz", archive, "."}, source, {}, scratch, log);
  }
  if (writer == "7z") return Run({"7z", "a", "-bd", "-tzip", archive, "."}, source, {}, scratch, log);
  if (writer == "bsdtar") {
    return Run({"bsdtar", "--format", "zip", "-cf", archive, "."}, source, {}, scratch, log);
  }
  if (writer == "bsdtar-zip64") {
    return Run({"bsdtar", "--format", "zip", "--options", "zip:zip64", "-cf", archive, "."},
               source, {}, scratch, log);
  }
  if (writer == "python" || writer == "python-zip64") {
    WriteFile(scratch + "/writer.py", kPythonWriter);
    // The script compares this argument with "1" to decide whether to force zip64 headers.
    return Run({"python3", scratch + "/writer.py", archive, source,
                writer == "python-zip64" ? "1" : "0"},
               scratch, {}, scratch, log);
  }
  // Reached by "go", "go-after-program" and names not handled above.
  WriteFile(scratch + "/writer.go", kGoWriter);
  std::vector<std::string> arguments = {"go", "run", scratch + "/writer.go", archive, source};
  if (writer == "go-after-program") {
    WriteFile(scratch + "/program.exe", MinimalPe());
    // The extra argument brings os.Args to four elements, counting the program itself, so the
    // writer takes its len > 3 branch and copies this file in front of the archive.
    arguments.push_back(scratch + "/program.exe");
  }
  return Run(arguments, scratch, GoEnvironment(scratch), scratch, log);
}

// Each branch builds the command up to the archive or source path; the names are appended once for
// all of them. They must be relative to `source`, because the archivers run there and the scripts
// join them to it.
bool WriteStoredInOrder(const std::string& writer, const std::string& source,
                        const std::vector<std::string>& names, const std::string& archive,
                        const std::string& scratch, std::string& log) {
  std::vector<std::string> arguments;
  if (writer == "zip-fz") {
    // -0 here, -mx=0 for 7z and compression=store for bsdtar all switch compression off; the two
    // scripts ask for stored entries in their own code.
    arguments = {"zip", "-q", "-0", "-fz", archive};
  } else if (writer == "7z") {
    arguments = {"7z", "a", "-bd", "-tzip", "-mx=0", archive};
  } else if (writer == "bsdtar") {
    arguments = {"bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", archive};
  } else if (writer == "python") {
    WriteFile(scratch + "/stored.py", kPythonStoredWriter);
    arguments = {"python3", scratch + "/stored.py", archive, source};
  } else {
    WriteFile(scratch + "/stored.go", kGoStoredWriter);
    arguments = {"go", "run", scratch + "/stored.go", archive, source};
  }
  // The names come last, in the caller's order. The Python script reads them from sys.argv[3:] and
  // the Go one from os.Args[3:], right after archive and source.
  arguments.insert(arguments.end(), names.begin(), names.end());
  const auto environment =
      writer == "go" ? GoEnvironment(scratch) : std::map<std::string, std::string>();
  return Run(arguments, source, environment, scratch, log);
}

}  // namespace testing_support
