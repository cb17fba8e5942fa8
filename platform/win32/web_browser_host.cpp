#include "platform/win32/web_browser_host.h"

#include <exdispid.h>
#include <ocidl.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>

#include "platform/unavailable_page.h"
#include "platform/web_address.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace win32 {
namespace {

using AtlAxWinInitFunction = BOOL(WINAPI*)();
using AtlAxGetControlFunction = HRESULT(WINAPI*)(HWND, IUnknown**);

// A function of a loaded DLL; null when it has none of that name.
template <typename Function>
Function Procedure(HMODULE module, const char* name) {
  return module == nullptr ? nullptr
                           : reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// atl.dll is the system's: loaded when the first page is shown, never copied
// into the program.
HMODULE Atl() {
  static HMODULE atl = [] {
    HMODULE module = ::LoadLibraryW(L"atl.dll");
    auto init = Procedure<AtlAxWinInitFunction>(module, "AtlAxWinInit");
    return init != nullptr && init() ? module : nullptr;
  }();
  return atl;
}

std::string VariantText(const VARIANT* value) {
  while (value != nullptr && value->vt == (VT_BYREF | VT_VARIANT)) value = value->pvarVal;
  if (value == nullptr) return std::string();
  if (value->vt == VT_BSTR && value->bstrVal != nullptr) return Utf8(value->bstrVal);
  if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal != nullptr && *value->pbstrVal != nullptr) {
    return Utf8(*value->pbstrVal);
  }
  return std::string();
}

void Cancel(VARIANT& cancel) {
  if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal != nullptr) *cancel.pboolVal = VARIANT_TRUE;
}

long VariantLong(const VARIANT* value) {
  while (value != nullptr && value->vt == (VT_BYREF | VT_VARIANT)) value = value->pvarVal;
  if (value == nullptr) return 0;
  if (value->vt == VT_I4) return value->lVal;
  if (value->vt == (VT_BYREF | VT_I4) && value->plVal != nullptr) return *value->plVal;
  return 0;
}

// Whether the event's browser is the control itself, not a frame of its page.
bool IsTopBrowser(const VARIANT& browser, IUnknown* top) {
  if (browser.vt != VT_DISPATCH || browser.pdispVal == nullptr || top == nullptr) return false;
  ComPtr<IUnknown> identity;
  return SUCCEEDED(browser.pdispVal->QueryInterface(IID_IUnknown, identity.OutVoid())) && identity.get() == top;
}

// What the page says went wrong: the HTTP status, else the error code the
// system gave (INET_E_*), which names no words of its own.
std::string FailureReason(long status) {
  if (status >= 100 && status <= 599) return "HTTP " + std::to_string(status);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return code;
}

}  // namespace

// DWebBrowserEvents2, the control's outgoing events: the navigations of the
// page (only the web, and the empty page it starts with) and its requests
// for new windows, which are cancelled and handed to the dialog.
class BrowserEvents : public IDispatch {
 public:
  using FailureCall = std::function<void(const std::string& address, long status)>;
  using ReadyCall = std::function<void()>;

  // `top` is the control's identity (IUnknown): the events of its page's
  // frames are told apart from its own by it.
  BrowserEvents(IUnknown* top, WebBrowserHost::NewWindowCall onNewWindow, FailureCall onFailure,
                ReadyCall onBlankReady)
      : top_(top),
        onNewWindow_(std::move(onNewWindow)),
        onFailure_(std::move(onFailure)),
        onBlankReady_(std::move(onBlankReady)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  // Arguments come last first: rgvarg[0] is the event's last parameter.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (params == nullptr) return S_OK;
    if (id == DISPID_BEFORENAVIGATE2 && params->cArgs == 7) {
      const std::string address = VariantText(&params->rgvarg[5]);
      if (!IsWebAddress(address) && address != "about:blank") Cancel(params->rgvarg[0]);
    } else if (id == DISPID_NEWWINDOW3 && params->cArgs == 5) {
      Cancel(params->rgvarg[3]);
      const std::string address = VariantText(&params->rgvarg[0]);
      if (IsWebAddress(address)) onNewWindow_(address);
    } else if (id == DISPID_NEWWINDOW2 && params->cArgs == 2) {
      // Systems without NewWindow3 ask here, without the address: no window either way.
      Cancel(params->rgvarg[0]);
    } else if (id == DISPID_NAVIGATEERROR && params->cArgs == 5 && IsTopBrowser(params->rgvarg[4], top_)) {
      // Instead of the server's raw error page or the control's own; a frame
      // of the page that fails is the page's business.
      Cancel(params->rgvarg[0]);
      onFailure_(VariantText(&params->rgvarg[3]), VariantLong(&params->rgvarg[1]));
    } else if (id == DISPID_DOCUMENTCOMPLETE && params->cArgs == 2 && IsTopBrowser(params->rgvarg[1], top_) &&
               VariantText(&params->rgvarg[0]) == "about:blank") {
      onBlankReady_();
    }
    return S_OK;
  }

 private:
  virtual ~BrowserEvents() = default;

  IUnknown* top_;  // not owned: the host's control outlives its events
  WebBrowserHost::NewWindowCall onNewWindow_;
  FailureCall onFailure_;
  ReadyCall onBlankReady_;
  ULONG references_ = 1;
};

WebBrowserHost::WebBrowserHost(HWND parent, int id, const Rect& rect, NewWindowCall onNewWindow) {
  HMODULE atl = Atl();
  // The CLSID of the WebBrowser control, as the host window's text.
  hwnd_ = ::CreateWindowExW(0, atl != nullptr ? L"AtlAxWin" : L"STATIC",
                            atl != nullptr ? L"{8856F961-340A-11D0-A96B-00C04FD705A2}" : L"",
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect.x, rect.y, rect.width, rect.height, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  if (hwnd_ == nullptr || atl == nullptr) return;
  auto getControl = Procedure<AtlAxGetControlFunction>(atl, "AtlAxGetControl");
  ComPtr<IUnknown> control;
  if (getControl == nullptr || FAILED(getControl(hwnd_, control.Out())) || !control ||
      FAILED(control->QueryInterface(IID_IWebBrowser2, browser_.OutVoid()))) {
    return;
  }
  browser_->put_Silent(VARIANT_TRUE);
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  if (SUCCEEDED(browser_->QueryInterface(IID_IConnectionPointContainer, container.OutVoid())) &&
      SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Out()))) {
    ComPtr<IUnknown> identity;
    browser_->QueryInterface(IID_IUnknown, identity.OutVoid());
    events_ = new BrowserEvents(
        identity.get(), std::move(onNewWindow),
        [this](const std::string& address, long status) { ShowUnavailable(address, status); },
        [this] { WriteWaitingPage(); });
    if (FAILED(point->Advise(events_, &cookie_))) cookie_ = 0;
  }
}

WebBrowserHost::~WebBrowserHost() {
  if (browser_ && cookie_ != 0) {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(browser_->QueryInterface(IID_IConnectionPointContainer, container.OutVoid())) &&
        SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Out()))) {
      point->Unadvise(cookie_);
    }
  }
  if (browser_) browser_->Stop();
  browser_.Reset();
  if (events_ != nullptr) events_->Release();
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

void WebBrowserHost::Navigate(const std::string& address) {
  if (!browser_ || !IsWebAddress(address)) return;
  BSTR url = ::SysAllocString(Wide(address).c_str());
  VARIANT empty;
  ::VariantInit(&empty);
  browser_->Navigate(url, &empty, &empty, &empty, &empty);
  ::SysFreeString(url);
}

// The control cannot be handed a page's text directly: it goes to its empty
// page first, and the text is written into that document once it is up.
void WebBrowserHost::ShowUnavailable(const std::string& address, long status) {
  if (!browser_) return;
  waitingPage_ = UnavailablePage(address, FailureReason(status));
  BSTR blank = ::SysAllocString(L"about:blank");
  VARIANT empty;
  ::VariantInit(&empty);
  browser_->Navigate(blank, &empty, &empty, &empty, &empty);
  ::SysFreeString(blank);
}

void WebBrowserHost::WriteWaitingPage() {
  if (waitingPage_.empty() || !browser_) return;
  const std::string page = "\xEF\xBB\xBF" + waitingPage_;  // the mark tells the control it is UTF-8
  waitingPage_.clear();
  ComPtr<IDispatch> document;
  ComPtr<IPersistStreamInit> persist;
  if (FAILED(browser_->get_Document(document.Out())) || !document ||
      FAILED(document->QueryInterface(IID_IPersistStreamInit, persist.OutVoid()))) {
    return;
  }
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, page.size());
  if (memory == nullptr) return;
  void* bytes = ::GlobalLock(memory);
  if (bytes != nullptr) std::memcpy(bytes, page.data(), page.size());
  ::GlobalUnlock(memory);
  ComPtr<IStream> stream;
  // The stream frees the memory when it goes.
  if (bytes == nullptr || FAILED(::CreateStreamOnHGlobal(memory, TRUE, stream.Out()))) {
    ::GlobalFree(memory);
    return;
  }
  ULARGE_INTEGER size;
  size.QuadPart = page.size();
  stream->SetSize(size);
  if (SUCCEEDED(persist->InitNew())) persist->Load(stream.get());
}

void WebBrowserHost::Resize(int width, int height) {
  if (browser_) {
    browser_->put_Width(width);
    browser_->put_Height(height);
  }
}

}  // namespace win32
}  // namespace platform
