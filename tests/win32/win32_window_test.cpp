// The Win32 window toolkit with a real window: the popup's size, the
// controls' texts from a worker, clicks and edits reaching the dialog,
// timers in the modal loop, and the page's navigation asked of the
// WebBrowser control (which stays blank under Wine: no browser engine), and
// its answer to a page that cannot be loaded.
#include <windows.h>

#include <exdisp.h>
#include <exdispid.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleacc.h>

#include <string>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/quit_request.h"
#include "platform/toolkit.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"
#include "platform/window_toolkit.h"

namespace {

constexpr int kButton = 7;
constexpr int kLabel = 8;
constexpr int kEdit = 9;
constexpr int kWeb = 10;
constexpr int kClose = 11;
constexpr int kHidden = 12;

class RecordingHandler : public platform::WindowHandler {
 public:
  void OnCommand(int id) override { commands.push_back(id); }
  void OnEditChange(int id) override { edits.push_back(id); }
  // Ends the loop at the first tick after a click.
  void OnTimer(int id) override {
    ++ticks;
    if (!commands.empty()) platform::PostQuitRequest(40 + id);
  }
  std::vector<int> commands;
  std::vector<int> edits;
  int ticks = 0;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_ = platform::CreateWindowToolkit(nullptr, nullptr);
    ASSERT_TRUE(toolkit_);
    platform::InstallToolkit(toolkit_.get());
    window_ = toolkit_->CreateDialogWindow(
        platform::DialogTemplate{{0, 0, 904, 584},
                                 {{kButton, platform::ControlKind::kButton, {692, 523, 141, 51}, 0, "Start"},
                                  {kLabel, platform::ControlKind::kLabel, {20, 490, 500, 20}, 0, "状态", "Status"},
                                  {kEdit, platform::ControlKind::kEdit, {20, 540, 400, 20}, 0, "", "Install directory"},
                                  {kWeb, platform::ControlKind::kWebView, {0, 40, 904, 420}, 0, ""}}},
        handler_);
  }
  void TearDown() override {
    window_.reset();
    platform::InstallToolkit(nullptr);
  }

  std::unique_ptr<platform::Toolkit> toolkit_;
  RecordingHandler handler_;
  std::unique_ptr<platform::Window> window_;
};

TEST_F(WindowTest, IsThePopupOfTheTemplate) {
  const platform::Rect rect = window_->GetRect();
  EXPECT_EQ(rect, (platform::Rect{0, 0, 904, 584}));
  HWND hwnd = ::FindWindowW(L"OrvaneDialog", nullptr);
  ASSERT_NE(hwnd, nullptr);
  const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_NE(style & WS_POPUP, 0);
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_EQ(window_->GetControl(kLabel)->GetText(), "状态");
}

// What a screen reader is told of a control: its name and role, asked through
// the accessibility object of its window, as a reader asks.
struct Told {
  HRESULT found = E_FAIL;
  std::string name;
  long role = 0;
};

Told AskAsAScreenReader(int id) {
  Told told;
  HWND control = ::GetDlgItem(::FindWindowW(L"OrvaneDialog", nullptr), id);
  IAccessible* accessible = nullptr;
  told.found = ::AccessibleObjectFromWindow(control, OBJID_CLIENT, IID_IAccessible,
                                            reinterpret_cast<void**>(&accessible));
  if (FAILED(told.found) || accessible == nullptr) return told;
  VARIANT self;
  ::VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (SUCCEEDED(accessible->get_accName(self, &name)) && name != nullptr) {
    told.name = platform::Utf8(name);
    ::SysFreeString(name);
  }
  VARIANT role;
  ::VariantInit(&role);
  if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4) told.role = role.lVal;
  accessible->Release();
  return told;
}

TEST_F(WindowTest, TellsScreenReadersTheNameAndRoleOfEachControl) {
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // The field holds a folder: its name must still say what it is for.
  window_->GetControl(kEdit)->SetText("C:\\Games");
  struct Case {
    int id;
    const char* name;
    long role;
  };
  const Case cases[] = {
      {kButton, "Start", ROLE_SYSTEM_PUSHBUTTON},
      {kEdit, "Install directory", ROLE_SYSTEM_TEXT},
      {kLabel, "状态", ROLE_SYSTEM_STATICTEXT},
  };
  for (const Case& expected : cases) {
    SCOPED_TRACE(expected.name);
    const Told told = AskAsAScreenReader(expected.id);
    ASSERT_TRUE(SUCCEEDED(told.found)) << std::hex << told.found;
    EXPECT_EQ(told.name, expected.name);
    EXPECT_EQ(told.role, expected.role);
  }
  // The status line says what it shows, and what it is while it shows nothing.
  window_->GetControl(kLabel)->SetText("");
  EXPECT_EQ(AskAsAScreenReader(kLabel).name, "Status");
  ::CoUninitialize();
}

TEST_F(WindowTest, RunsTimersWorkerCallsAndCommandsInTheModalLoop) {
  platform::Control* label = window_->GetControl(kLabel);
  platform::Control* edit = window_->GetControl(kEdit);
  HWND button = ::GetDlgItem(::FindWindowW(L"OrvaneDialog", nullptr), kButton);
  std::string seenByWorker;
  // Each call waits for the loop to carry it out on the UI thread.
  std::thread worker([&] {
    label->SetText("34.63MB/s  200.00MB/500.00MB");
    seenByWorker = label->GetText();
    edit->SetText("C:\\游戏");
    ::PostMessageW(button, BM_CLICK, 0, 0);
  });
  window_->StartTimer(2, 10);
  EXPECT_EQ(window_->RunModal(), 42);
  worker.join();
  EXPECT_EQ(seenByWorker, "34.63MB/s  200.00MB/500.00MB");
  EXPECT_EQ(handler_.commands, std::vector<int>{kButton});
  EXPECT_EQ(handler_.edits, std::vector<int>{kEdit});
  EXPECT_EQ(edit->GetText(), "C:\\游戏");
}

// Drives the keyboard from the modal loop, one step a tick: the keys posted
// at one tick are handled before the next tick comes (timers come only when
// the queue is empty).
class KeyboardScript : public RecordingHandler {
 public:
  // Enter is the dialog's, and the main window's dialog ignores it.
  bool PreTranslateKey(platform::Key key) override { return key == platform::Key::kReturn; }
  void OnTimer(int /*id*/) override {
    HWND focus = ::GetFocus();
    const int step = steps_++;
    if (step > 0 && step <= 4) reached.push_back(::GetDlgCtrlID(focus));
    if (step < 4) {
      Press(step == 0 ? window : focus, VK_TAB);
    } else if (step == 4) {
      Press(focus, VK_RETURN);
    } else if (step == 5) {
      afterEnter = commands;
      Press(focus, VK_SPACE);
    } else {
      platform::PostQuitRequest(0);
    }
  }
  std::vector<int> reached;
  std::vector<int> afterEnter;
  HWND window = nullptr;  // the dialog, which has the focus at first

 private:
  static void Press(HWND target, WPARAM key) {
    ::PostMessageW(target, WM_KEYDOWN, key, 1);
    ::PostMessageW(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
  }
  int steps_ = 0;
};

TEST(WindowKeyboardTest, TabWalksTheButtonsAndFieldInOrderAndSpacePressesTheFocusedButton) {
  auto toolkit = platform::CreateWindowToolkit(nullptr, nullptr);
  ASSERT_TRUE(toolkit);
  platform::InstallToolkit(toolkit.get());
  KeyboardScript script;
  auto window = toolkit->CreateDialogWindow(
      platform::DialogTemplate{{0, 0, 904, 584},
                               {{kButton, platform::ControlKind::kButton, {692, 523, 141, 51}, 0, "Start"},
                                {kLabel, platform::ControlKind::kLabel, {20, 490, 500, 20}, 0, "状态", "Status"},
                                {kEdit, platform::ControlKind::kEdit, {20, 540, 400, 20}, 0, "", "Install directory"},
                                {kHidden, platform::ControlKind::kButton, {830, 2, 30, 20}, 0, "Run"},
                                {kClose, platform::ControlKind::kButton, {870, 2, 30, 20}, 0, "Close"}}},
      script);
  script.window = ::FindWindowW(L"OrvaneDialog", nullptr);
  window->GetControl(kHidden)->Show(false);
  window->StartTimer(3, 10);
  EXPECT_EQ(window->RunModal(), 0);
  // The hidden button and the status line are no stops; after the last comes the first.
  EXPECT_EQ(script.reached, (std::vector<int>{kButton, kEdit, kClose, kButton}));
  EXPECT_TRUE(script.afterEnter.empty()) << ::testing::PrintToString(script.afterEnter);
  EXPECT_EQ(script.commands, std::vector<int>{kButton});
  window.reset();
  platform::InstallToolkit(nullptr);
}

// Records the navigations the control starts.
class NavigationSink : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (id != DISPID_BEFORENAVIGATE2 || params == nullptr || params->cArgs != 7) return S_OK;
    const VARIANT* url = &params->rgvarg[5];
    while (url->vt == (VT_BYREF | VT_VARIANT)) url = url->pvarVal;
    if (url->vt == VT_BSTR) addresses.push_back(platform::Utf8(url->bstrVal));
    if (cancelAll && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL)) *params->rgvarg[0].pboolVal = VARIANT_TRUE;
    return S_OK;
  }
  std::vector<std::string> addresses;
  // Stops each navigation once recorded: Wine's control, without a browser
  // engine, would otherwise ask to install one when it makes a document.
  bool cancelAll = false;
};

TEST_F(WindowTest, AsksTheWebBrowserControlToNavigate) {
  HWND host = ::GetDlgItem(::FindWindowW(L"OrvaneDialog", nullptr), kWeb);
  ASSERT_NE(host, nullptr);
  using GetControl = HRESULT(WINAPI*)(HWND, IUnknown**);
  auto getControl = reinterpret_cast<GetControl>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"atl.dll"), "AtlAxGetControl")));
  ASSERT_NE(getControl, nullptr);
  platform::ComPtr<IUnknown> control;
  platform::ComPtr<IConnectionPointContainer> container;
  platform::ComPtr<IConnectionPoint> point;
  ASSERT_TRUE(SUCCEEDED(getControl(host, control.Out())));
  ASSERT_TRUE(SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer, container.OutVoid())));
  ASSERT_TRUE(SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Out())));
  NavigationSink sink;
  DWORD cookie = 0;
  ASSERT_TRUE(SUCCEEDED(point->Advise(&sink, &cookie)));

  window_->GetControl(kWeb)->Navigate("file:///C:/windows/win.ini");
  window_->GetControl(kWeb)->Navigate("http://127.0.0.1:9/vantix/download/?1=1");
  point->Unadvise(cookie);
  EXPECT_EQ(sink.addresses, std::vector<std::string>{"http://127.0.0.1:9/vantix/download/?1=1"});
}

// A failed load, as the control tells it to the window's own event sink (the
// first one advised; Wine's control, without a browser engine, never fails a
// load by itself): the top page's failure is cancelled and the control goes
// to its empty page, where the local page is written; a frame's failure is
// left alone.
struct FailureCase {
  const char* name;
  bool topPage;  // the failure is the control's own page, not a frame's
};

class PageFailure : public WindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PageFailure, TheTopPageGivesWayToTheLocalPage) {
  HWND host = ::GetDlgItem(::FindWindowW(L"OrvaneDialog", nullptr), kWeb);
  ASSERT_NE(host, nullptr);
  using GetControl = HRESULT(WINAPI*)(HWND, IUnknown**);
  auto getControl = reinterpret_cast<GetControl>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"atl.dll"), "AtlAxGetControl")));
  ASSERT_NE(getControl, nullptr);
  platform::ComPtr<IUnknown> control;
  platform::ComPtr<IDispatch> browser;
  platform::ComPtr<IConnectionPointContainer> container;
  platform::ComPtr<IConnectionPoint> point;
  platform::ComPtr<IEnumConnections> connections;
  ASSERT_TRUE(SUCCEEDED(getControl(host, control.Out())));
  ASSERT_TRUE(SUCCEEDED(control->QueryInterface(IID_IDispatch, browser.OutVoid())));
  ASSERT_TRUE(SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer, container.OutVoid())));
  ASSERT_TRUE(SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Out())));
  ASSERT_TRUE(SUCCEEDED(point->EnumConnections(connections.Out())));
  CONNECTDATA connection{};
  ULONG fetched = 0;
  ASSERT_EQ(connections->Next(1, &connection, &fetched), S_OK);
  platform::ComPtr<IDispatch> windowSink;
  ASSERT_TRUE(SUCCEEDED(connection.pUnk->QueryInterface(IID_IDispatch, windowSink.OutVoid())));
  // Not released: Wine's enumerator hands the sink out without the reference
  // COM's rules give it, and releasing it would end the window's sink. On
  // Windows the one reference is left over until the test program ends.

  NavigationSink recorder;
  recorder.cancelAll = true;
  DWORD cookie = 0;
  ASSERT_TRUE(SUCCEEDED(point->Advise(&recorder, &cookie)));
  // NavigateError(pDisp, URL, TargetFrameName, StatusCode, Cancel), last first.
  VARIANT url;
  url.vt = VT_BSTR;
  url.bstrVal = ::SysAllocString(L"http://127.0.0.1:9/vantix/download/?1=1");
  VARIANT frame;
  frame.vt = VT_BSTR;
  frame.bstrVal = ::SysAllocString(L"");
  VARIANT status;
  status.vt = VT_I4;
  status.lVal = 404;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT args[5];
  args[4].vt = VT_DISPATCH;
  args[4].pdispVal = GetParam().topPage ? browser.get() : static_cast<IDispatch*>(&recorder);
  args[3].vt = VT_BYREF | VT_VARIANT;
  args[3].pvarVal = &url;
  args[2].vt = VT_BYREF | VT_VARIANT;
  args[2].pvarVal = &frame;
  args[1].vt = VT_BYREF | VT_VARIANT;
  args[1].pvarVal = &status;
  args[0].vt = VT_BYREF | VT_BOOL;
  args[0].pboolVal = &cancel;
  DISPPARAMS params{args, nullptr, 5, 0};
  EXPECT_TRUE(SUCCEEDED(windowSink->Invoke(DISPID_NAVIGATEERROR, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                           nullptr, nullptr)));
  point->Unadvise(cookie);
  ::SysFreeString(url.bstrVal);
  ::SysFreeString(frame.bstrVal);
  if (GetParam().topPage) {
    EXPECT_EQ(cancel, VARIANT_TRUE);
    EXPECT_EQ(recorder.addresses, std::vector<std::string>{"about:blank"});
  } else {
    EXPECT_EQ(cancel, VARIANT_FALSE);
    EXPECT_TRUE(recorder.addresses.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PageFailure,
                         ::testing::Values(FailureCase{"top_page", true}, FailureCase{"frame_of_the_page", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
