// Fuzz target: any bytes as the manifest (volume.txt) of a directory that tusk-vol
// extract wrote from the seed volume, then tusk-vol build from that directory.
//
// Build either refuses (status 1) or gives a sound volume. It never reads a file
// outside the directory: a manifest that parses never names one. It writes nothing
// but its output, and leaves no temporary file beside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "memory_file.h"
#include "volume/volume_check.h"
#include "volume_files.h"
#include "volume_folder/manifest.h"

namespace {

namespace fs = std::filesystem;
using tusk::fuzz::Check;

// A directory extracted once from the seed volume, and the names in it.
struct Unpacked {
  fs::path root;
  fs::path dir;
  std::set<std::string> names;
};

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Runs a command with its standard output and error going nowhere: its message for
// each input would only flood the fuzzer's log.
template <typename Command>
int Quietly(Command&& command) {
  static const int kNowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::fflush(stdout);
  std::fflush(stderr);
  const int out = ::dup(1);
  const int err = ::dup(2);
  ::dup2(kNowhere, 1);
  ::dup2(kNowhere, 2);
  const int status = command();
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(out);
  ::close(err);
  return status;
}

const Unpacked& Directory() {
  static const Unpacked kUnpacked = [] {
    Unpacked u;
    std::string root = (fs::temp_directory_path() / "tusk-fuzz-manifest-XXXXXX").string();
    Check(::mkdtemp(root.data()) != nullptr);
    u.root = root;
    u.dir = u.root / "art";
    Check(Quietly([&] { return tusk::tools::ExtractCommand({TUSK_FUZZ_SEED_VOLUME, u.dir.string()}); }) == 0);
    u.names = Names(u.dir);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Directory().root, ec);
    });
    return u;
  }();
  return kUnpacked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Unpacked& u = Directory();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  Check(tusk::tools::WriteFileAtomically(u.dir / "volume.txt", std::vector<uint8_t>(data, data + size), true, error));

  // What build may read: every name the manifest gives lies in the directory.
  tusk::tools::Manifest manifest;
  const auto inside = [](const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
  };
  if (tusk::tools::ParseManifest(text, manifest, error)) {
    for (const auto& item : manifest.entries) {
      Check(item.has_value());
      Check(inside(item->file));
      Check(item->stream.empty() || inside(item->stream));
    }
  }

  const fs::path out = u.root / "out.vol";
  const int status = Quietly([&] { return tusk::tools::BuildCommand({u.dir.string(), "-o", out.string()}); });
  Check(status == 0 || status == 1);
  if (status == 0) {
    std::vector<uint8_t> bytes;
    uint64_t bytes_size = 0;
    Check(tusk::tools::ReadVolumeFile(out, bytes, bytes_size, error));
    Check(tusk::volume::CheckVolume(bytes, bytes_size).empty());
    Check(fs::remove(out));
  } else {
    Check(!fs::exists(out));
  }
  // Nothing written in the directory, nothing left beside the output.
  Check(Names(u.dir) == u.names);
  Check(Names(u.root) == std::set<std::string>{"art"});
  return 0;
}
