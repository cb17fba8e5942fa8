// The Win32 back end's system services: the registry value, the desktop
// shortcut and its icon, the one-copy guard, digests with CNG and GB18030 names.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "install/launcher_shortcut.h"
#include "install/play_command.h"
#include "platform/desktop_shortcut.h"
#include "platform/digest.h"
#include "platform/instance_lock.h"
#include "platform/open_command.h"
#include "platform/registry_store.h"
#include "platform/text_encoding.h"
#include "platform/win32/com_scope.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"
#include "tests/win32/support/scratch_dir.h"

namespace {

// The registry test reaches this key both through RegistryKey and through the raw API, then
// deletes the whole OrvaneTests tree above it, so no lasting data can be kept there.
constexpr char kTestKey[] = "Software\\OrvaneTests\\orv2_cn";

TEST(Win32Registry, KeepsTheInstallDirectoryAsUnicodeText) {
  // The path mixes ASCII and Chinese, so a conversion through a code page without these characters
  // would show up in the comparisons below.
  const std::string dir = "C:\\游戏\\Orvane2国际版";
  {
    // The inner block ends this object's lifetime before the raw API opens the same key.
    platform::RegistryKey key("unused", "HKEY_CURRENT_USER", kTestKey);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetString("InstallDir", dir));
    std::string data;
    ASSERT_TRUE(key.ReadData("InstallDir", data));
    // ReadData gives back the stored text with its terminator, so the result is one byte longer
    // than dir. The terminator is built by count because a "\0" literal would append nothing.
    EXPECT_EQ(data, dir + std::string(1, '\0'));
    EXPECT_FALSE(key.ReadData("Missing", data));
  }
  // Where other programs read it: the 32-bit view, a REG_SZ of UTF-16.
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, platform::Wide(kTestKey).c_str(), 0,
                            KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key),
            ERROR_SUCCESS);
  wchar_t value[MAX_PATH] = {};
  // The size goes in and comes out in bytes, not characters: 260 characters of two bytes make 520.
  // The zeroed buffer still compares as an empty string if the query fails.
  DWORD bytes = sizeof value;
  DWORD type = 0;
  EXPECT_EQ(::RegQueryValueExW(key, L"InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(value), platform::Wide(dir));
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\OrvaneTests");
  // A root name that is not known yields an object that is not ok, rather than a key under some
  // default root.
  EXPECT_FALSE(platform::RegistryKey("", "HKEY_NOWHERE", kTestKey).ok());
}

TEST(Win32Shortcut, PointsAtTheLauncher) {
  std::string desktop;
  ASSERT_TRUE(platform::FindDesktopDirectory(desktop));
  win32_testing::ScratchDir scratch;
  const std::string launcher = scratch.Join("RODudirade.exe");
  // Two bytes are enough for a launcher, since the test reads the link and never starts its
  // target.
  ASSERT_TRUE(win32_testing::WriteAll(launcher, "MZ"));
  // The second argument names the link file, as the path below shows. With an empty open command
  // the launcher itself is expected as the target.
  ASSERT_TRUE(platform::CreateDesktopShortcut("Orvane2.desktop", "Orvane2测试",
                                              platform::OpenCommandArguments("", launcher), scratch.path()));
  const std::string path = desktop + "\\Orvane2测试.lnk";
  ASSERT_TRUE(win32_testing::Exists(path));

  // Declared before the interface pointers, so that these, destroyed in reverse order, are gone
  // before the scope ends.
  platform::ComScope com;
  platform::ComPtr<IShellLinkW> link;
  platform::ComPtr<IPersistFile> file;
  ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           link.OutVoid())));
  // Both interfaces belong to one shell link object: what Load reads through this one is then
  // queried through link.
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.OutVoid())));
  ASSERT_TRUE(SUCCEEDED(file->Load(platform::Wide(path).c_str(), STGM_READ)));
  // The target as the shell starts it: from the link's item list.
  PIDLIST_ABSOLUTE item = nullptr;
  // The shell allocates the item list and the caller owns it, hence the CoTaskMemFree once the
  // path is taken out.
  ASSERT_TRUE(SUCCEEDED(link->GetIDList(&item)));
  wchar_t target[MAX_PATH] = {};
  EXPECT_TRUE(::SHGetPathFromIDListW(item, target));
  ::CoTaskMemFree(item);
  EXPECT_EQ(platform::Utf8(target), launcher);
  wchar_t workDir[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(link->GetWorkingDirectory(workDir, MAX_PATH)));
  EXPECT_EQ(platform::Utf8(workDir), scratch.path());
  // Lets go of the file interface before the shortcut is deleted from the desktop.
  file.Reset();
  ::DeleteFileW(platform::Wide(path).c_str());

  // An empty command has no target to link to, and an argument holding a double quote is refused
  // too; both calls return false.
  EXPECT_FALSE(platform::CreateDesktopShortcut("x", "Orvane2测试", {}, scratch.path()));
  EXPECT_FALSE(platform::CreateDesktopShortcut("x", "Orvane2测试", {"a\"b"}, scratch.path()));
}

// The game's shortcut shows the launcher's own icon, read by Windows from
// the launcher itself, even when an open command comes first in the link;
// nothing is taken out of the launcher into the install folder.
struct LinkIconCase {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Empty when the launcher is to be opened directly.
  const char* openCommand;
};

class Win32LauncherLinkIcon : public ::testing::TestWithParam<LinkIconCase> {};

TEST_P(Win32LauncherLinkIcon, IsTheLauncherItself) {
  std::string desktop;
  ASSERT_TRUE(platform::FindDesktopDirectory(desktop));
  win32_testing::ScratchDir scratch;
  const std::string launcher = scratch.Join("RODudirade.exe");
  ASSERT_TRUE(win32_testing::WriteAll(launcher, "MZ"));
  ASSERT_TRUE(CreateLauncherShortcut(scratch.path(), "RODudirade.exe",
                                     PlayCommand(scratch.path(), "RODudirade.exe", GetParam().openCommand)));
  const std::string path = desktop + "\\" + kShortcutLabel + ".lnk";
  ASSERT_TRUE(win32_testing::Exists(path));

  {
    // The block releases the COM objects before the link file is deleted.
    platform::ComScope com;
    platform::ComPtr<IShellLinkW> link;
    platform::ComPtr<IPersistFile> file;
    ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                             link.OutVoid())));
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.OutVoid())));
    ASSERT_TRUE(SUCCEEDED(file->Load(platform::Wide(path).c_str(), STGM_READ)));
    wchar_t icon[MAX_PATH] = {};
    // Starts at -1 so that the 0 expected below can only have been written by GetIconLocation.
    int index = -1;
    ASSERT_TRUE(SUCCEEDED(link->GetIconLocation(icon, MAX_PATH, &index)));
    EXPECT_EQ(platform::Utf8(icon), launcher);
    EXPECT_EQ(index, 0);
  }
  ::DeleteFileW(platform::Wide(path).c_str());
  EXPECT_FALSE(win32_testing::Exists(scratch.Join(std::string(kLauncherIconName) + ".png")));
  EXPECT_FALSE(win32_testing::Exists(scratch.Join(std::string(kLauncherIconName) + ".ico")));
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32LauncherLinkIcon,
                         ::testing::Values(LinkIconCase{"shell_opens_it", ""},
                                           LinkIconCase{"open_command_first", "C:\\windows\\notepad.exe"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second claim in one process sees the first one's mutex, as a second
// copy of the program would.
TEST(Win32InstanceGuard, AdmitsOneCopy) {
  // This has to be the first claim in the process; the next call fails because this one is still
  // held.
  EXPECT_TRUE(platform::ClaimSoleInstance());
  EXPECT_FALSE(platform::ClaimSoleInstance());
}

struct DigestCase {
  platform::DigestKind kind;
  const char* text;
  const char* hex;
};

// Writes two lowercase digits a byte, high half first: 0xD4 gives 13 and 4, so "d4". The loop
// variable is unsigned because a negative char would index outside the digit table.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

TEST(Win32Digest, MatchesTheKnownValues) {
  const DigestCase cases[] = {
      {platform::DigestKind::kMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {platform::DigestKind::kMd5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {platform::DigestKind::kSha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {platform::DigestKind::kSha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  // Halving "abc" feeds one byte and then two; the empty text feeds zero bytes twice, which must
  // still give the digest of no data.
  for (const DigestCase& c : cases) {
    platform::Digest digest(c.kind);
    const std::string text = c.text;
    // In two parts, and read in between: Bytes leaves the running digest as it was.
    digest.Update(text.data(), text.size() / 2);
    digest.Bytes();
    digest.Update(text.data() + text.size() / 2, text.size() - text.size() / 2);
    EXPECT_EQ(Hex(digest.Bytes()), c.hex) << c.text;
    // The first Reset clears a digest already read, the second one that holds an unread "x". If
    // either left anything behind, the second comparison would fail.
    digest.Reset();
    digest.Update("x", 1);
    digest.Reset();
    digest.Update(text.data(), text.size());
    EXPECT_EQ(Hex(digest.Bytes()), c.hex) << c.text;
  }
}

TEST(Win32TextEncoding, DecodesGb18030Names) {
  std::string utf8;
  // Three two-byte characters followed by plain ASCII, which passes through unchanged. The slash
  // also ends the last hex escape, which would otherwise swallow a following hex digit.
  ASSERT_TRUE(platform::Gb18030ToUtf8("\xB9\xFA\xBC\xCA\xB0\xE6/a.txt", utf8));
  EXPECT_EQ(utf8, "国际版/a.txt");
  // 0x81 opens a multi-byte character and nothing follows it, so the cut-off name is refused.
  EXPECT_FALSE(platform::Gb18030ToUtf8("\x81", utf8));
}

}  // namespace
