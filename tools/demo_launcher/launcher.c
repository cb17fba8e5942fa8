/* The demo game's launcher: a small Windows program that shows the player
   (and the tests) that the downloader started it where the game lies and
   recorded the install directory where the game's programs look for it: the
   32-bit view of HKEY_LOCAL_MACHINE\Software\Quillmark\orv2_cn, value
   InstallDir. It writes what it found into launcher-found.txt beside itself,
   and with a display shows it too. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#define FOUND_FILE L"launcher-found.txt"

/* The recorded folder, or why there is none. */
static void ReadInstallDir(wchar_t* out, DWORD capacity) {
  HKEY key = NULL;
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quillmark\\orv2_cn", 0,
                              KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key);
  if (status == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD bytes = (capacity - 1) * sizeof(wchar_t);
    status = RegQueryValueExW(key, L"InstallDir", NULL, &type, (BYTE*)out, &bytes);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && type == REG_SZ) {
      out[bytes / sizeof(wchar_t)] = L'\0';
      return;
    }
  }
  swprintf(out, capacity, L"(not found: error %ld)", (long)status);
}

/* Appends `text` to `file` as UTF-8. */
static void WriteUtf8(HANDLE file, const wchar_t* text) {
  char bytes[8192];
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
  DWORD written = 0;
  if (length > 1) WriteFile(file, bytes, (DWORD)(length - 1), &written, NULL);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  wchar_t installDir[2048];
  wchar_t workDir[2048];
  wchar_t path[2048];
  ReadInstallDir(installDir, 2048);
  if (GetCurrentDirectoryW(2048, workDir) == 0) workDir[0] = L'\0';

  /* Beside the program itself, wherever it was started from. */
  const DWORD length = GetModuleFileNameW(NULL, path, 2048 - 32);
  wchar_t* slash = length > 0 ? wcsrchr(path, L'\\') : NULL;
  if (slash == NULL) return 1;
  wcscpy(slash + 1, FOUND_FILE);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  WriteUtf8(file, L"InstallDir=");
  WriteUtf8(file, installDir);
  WriteUtf8(file, L"\r\nWorkingDirectory=");
  WriteUtf8(file, workDir);
  WriteUtf8(file, L"\r\n");
  CloseHandle(file);

  /* Shown only where someone can see it: wine passes the desktop's DISPLAY on. */
  wchar_t display[256];
  if (GetEnvironmentVariableW(L"DISPLAY", display, 256) > 0 ||
      GetEnvironmentVariableW(L"WAYLAND_DISPLAY", display, 256) > 0) {
    wchar_t text[4300];
    swprintf(text, 4300, L"The Orvane2 demo game started.\n\nInstallDir: %ls\nWorking directory: %ls",
             installDir, workDir);
    MessageBoxW(NULL, text, L"Orvane2", MB_OK | MB_ICONINFORMATION);
  }
  return 0;
}
