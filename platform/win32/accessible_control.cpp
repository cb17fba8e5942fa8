/*
 * Subclasses a control so that its answer to a request for its client-area accessible object
 * carries a chosen role and name. The role, name and naming rule are kept on the heap as the
 * subclass's data, from a successful DescribeForAssistiveTools until the window's WM_NCDESTROY.
 * Each matching WM_GETOBJECT gets a new wrapper around the system's standard object. The wrapper
 * copies the role and name, so a client may keep it after the window and its data are gone.
 */
#include "platform/win32/accessible_control.h"

#include <commctrl.h>
#include <oleacc.h>

#include <memory>

namespace platform {
namespace win32 {
namespace {

// The system's standard object of a window, with its role and name replaced:
// every other question goes to the standard object.
class DescribedAccessible : public IAccessible {
 public:
  // Takes over the caller's reference to `standard` without adding one; the destructor gives it
  // back.
  DescribedAccessible(IAccessible* standard, long role, const std::wstring& name, AccessibleName which)
      : standard_(standard), role_(role), name_(name), which_(which) {}
  ~DescribedAccessible() { standard_->Release(); }
  DescribedAccessible(const DescribedAccessible&) = delete;
  DescribedAccessible& operator=(const DescribedAccessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // One pointer serves all three, because IAccessible derives from IDispatch and that from
    // IUnknown. Other interfaces are refused, not passed on: a pointer from the standard object
    // would bypass this wrapper.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be gone by the return.
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override {
    return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, argumentError);
  }

  // IAccessible: the two answers of our own.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    // Parts of the control, and the control itself when `name_` is empty, get the standard name.
    if (!IsSelf(child) || name_.empty()) return standard_->get_accName(child, name);
    if (which_ == AccessibleName::kTextElseOurs) {
      *name = nullptr;
      const HRESULT standardResult = standard_->get_accName(child, name);
      // A status line showing "Ready" returns that string, which the caller then owns. A null or
      // empty string falls through to `name_`, even when the call succeeded.
      if (SUCCEEDED(standardResult) && *name != nullptr && ::SysStringLen(*name) > 0) return standardResult;
      // An empty string is still an allocation, freed here before `*name` is overwritten.
      if (*name != nullptr) ::SysFreeString(*name);
    }
    *name = ::SysAllocString(name_.c_str());
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    if (!IsSelf(child)) return standard_->get_accRole(child, role);
    ::VariantInit(role);
    role->vt = VT_I4;
    role->lVal = role_;
    return S_OK;
  }

  // IAccessible: the rest as the standard object answers it.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return standard_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return standard_->get_accFocus(child); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // CHILDID_SELF is 0, so a child id of 1, or a VARIANT that is not VT_I4, is not taken for the
  // control itself.
  static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

  IAccessible* standard_;
  const long role_;
  const std::wstring name_;
  const AccessibleName which_;
  // Starts at one for the creator, who must call Release once and not delete.
  LONG references_ = 1;
};

struct Description {
  long role;
  std::wstring name;
  AccessibleName which;
};

// Together with the procedure's address this identifies the subclass, so removal must pass the
// same pair as installation.
constexpr UINT_PTR kSubclassId = 0x0acc;

LRESULT CALLBACK AnswerObjectRequest(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                     DWORD_PTR data) {
  auto* description = reinterpret_cast<Description*>(data);
  // The last message a window gets. The subclass comes off before its data is deleted, so no later
  // call can reach the freed pointer; the control's own procedure still sees the message.
  if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(hwnd, &AnswerObjectRequest, kSubclassId);
    delete description;
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
  }
  // Object ids are signed 32-bit values: OBJID_CLIENT is 0xFFFFFFFC, or -4. In a 64-bit program it
  // may arrive as 0x00000000FFFFFFFC, which equals -4 only after the cast to LONG.
  if (message != WM_GETOBJECT || static_cast<LONG>(lParam) != OBJID_CLIENT) {
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
  }
  IAccessible* standard = nullptr;
  if (FAILED(::CreateStdAccessibleObject(hwnd, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&standard)))) {
    // Without a standard object to wrap, the control answers as if it were not described.
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
  }
  auto* described = new DescribedAccessible(standard, description->role, description->name, description->which);
  // LresultFromObject holds its own reference until the caller takes it.
  const LRESULT result = ::LresultFromObject(IID_IAccessible, wParam, described);
  // Drops the creator's reference; the wrapper lives on through those held by the result and its
  // clients.
  described->Release();
  return result;
}

}  // namespace

void DescribeForAssistiveTools(HWND hwnd, long role, const std::wstring& name, AccessibleName which) {
  auto description = std::make_unique<Description>(Description{role, name, which});
  // On success the data passes to the subclass, which deletes it. On failure the unique_ptr still
  // owns and frees it, and the control keeps answering as before.
  if (::SetWindowSubclass(hwnd, &AnswerObjectRequest, kSubclassId, reinterpret_cast<DWORD_PTR>(description.get()))) {
    description.release();
  }
}

}  // namespace win32
}  // namespace platform
