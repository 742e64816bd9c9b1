// Generated stubs answer E_NOTIMPL; the members the firewall routine uses
// record what they are given.
#include "Firewallfake.h"

#include "setup/core/Firewallutil.h"

namespace {

// The record every fake writes to. UseFakeFirewall sets it, and fake constructors and destructors
// read it, so it must not be null while any fake exists.
FIREWALL_RECORD* g_record = nullptr;

// IUnknown and IDispatch of every fake; the record counts live objects.
template <class Base>
class FakeComObject : public Base {
 public:
  // Each fake adds one to LiveObjects when made and takes one off when deleted, so a balanced run
  // ends at 0.
  FakeComObject() { ++g_record->LiveObjects; }
  virtual ~FakeComObject() { --g_record->LiveObjects; }
  // The count starts at 1, held by whoever receives the new object. The Release that brings it to
  // 0 deletes the object, which lowers LiveObjects.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 private:
  ULONG refs_ = 1;
};

// The name is the text before '='. "Protocol=256" gives "Protocol"; "Add" has no '=', so find
// gives npos and substr keeps the whole text. The call is recorded before the failure decision, so
// a failing step still appears in Calls.
HRESULT Record(const std::wstring& call) {
  g_record->Calls.push_back(call);
  std::wstring name = call.substr(0, call.find(L'='));
  return name == g_record->FailAt ? E_ACCESSDENIED : S_OK;
}

class FakeRule : public FakeComObject<INetFwRule2> {
 public:
  // *out is cleared first, so a refused interface leaves a null pointer. INetFwRule2 is refused
  // only when HasRule2 is false. Each accepted IID gets this same pointer through the single
  // inheritance chain, with one AddRef the caller must release.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid == __uuidof(INetFwRule2) && !g_record->HasRule2) return E_NOINTERFACE;
    if (riid == __uuidof(INetFwRule2) || riid == __uuidof(INetFwRule) || riid == __uuidof(IDispatch) ||
        riid == __uuidof(IUnknown)) {
      AddRef();
      *out = this;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // Each setter records "Name=value" through Set and returns what Record decides. A null BSTR is
  // recorded as an empty value; numbers and VARIANT_BOOL are printed in decimal, with VARIANT_TRUE
  // as -1.
  HRESULT STDMETHODCALLTYPE put_EdgeTraversalOptions(LONG value) override {
    return Set(L"EdgeTraversalOptions", std::to_wstring(value));
  }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR value) override { return Set(L"Name", value ? value : L""); }
  HRESULT STDMETHODCALLTYPE put_Grouping(BSTR value) override { return Set(L"Grouping", value ? value : L""); }
  HRESULT STDMETHODCALLTYPE put_Description(BSTR value) override { return Set(L"Description", value ? value : L""); }
  HRESULT STDMETHODCALLTYPE put_Direction(NET_FW_RULE_DIRECTION value) override {
    return Set(L"Direction", std::to_wstring(static_cast<long>(value)));
  }
  HRESULT STDMETHODCALLTYPE put_Action(NET_FW_ACTION value) override {
    return Set(L"Action", std::to_wstring(static_cast<long>(value)));
  }
  HRESULT STDMETHODCALLTYPE put_ApplicationName(BSTR value) override {
    return Set(L"ApplicationName", value ? value : L"");
  }
  HRESULT STDMETHODCALLTYPE put_Protocol(LONG value) override {
    return Set(L"Protocol", std::to_wstring(static_cast<long>(value)));
  }
  HRESULT STDMETHODCALLTYPE put_Profiles(LONG value) override {
    return Set(L"Profiles", std::to_wstring(static_cast<long>(value)));
  }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL value) override {
    return Set(L"Enabled", std::to_wstring(static_cast<long>(value)));
  }
  HRESULT STDMETHODCALLTYPE put_EdgeTraversal(VARIANT_BOOL value) override {
    return Set(L"EdgeTraversal", std::to_wstring(static_cast<long>(value)));
  }
  // These return E_NOTIMPL and record nothing, so a call to one would not appear in Calls.
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Description(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ApplicationName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ServiceName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ServiceName(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Protocol(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocalPorts(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LocalPorts(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RemotePorts(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemotePorts(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocalAddresses(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LocalAddresses(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IcmpTypesAndCodes(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IcmpTypesAndCodes(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Direction(NET_FW_RULE_DIRECTION*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Interfaces(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Interfaces(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_InterfaceTypes(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_InterfaceTypes(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Grouping(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Profiles(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EdgeTraversal(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Action(NET_FW_ACTION*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EdgeTraversalOptions(LONG*) override { return E_NOTIMPL; }

 private:
  HRESULT Set(const wchar_t* name, const std::wstring& value) { return Record(std::wstring(name) + L"=" + value); }
};

class FakeRules : public FakeComObject<INetFwRules> {
 public:
  // Every interface request is refused; the collection is used only through the pointer get_Rules
  // hands out.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A null rule gives E_POINTER without a record. Otherwise the Add entry is recorded and can fail
  // through FailAt. The rule is neither AddRef'd nor kept, so it stays the caller's to release.
  HRESULT STDMETHODCALLTYPE Add(INetFwRule* rule) override { return rule ? Record(L"Add") : E_POINTER; }
  HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Remove(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Item(BSTR, INetFwRule**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
};

class FakePolicy : public FakeComObject<INetFwPolicy2> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // *rules is cleared before the failure check, so the caller gets null with E_FAIL. On success it
  // gets a new collection holding one reference it owns.
  HRESULT STDMETHODCALLTYPE get_Rules(INetFwRules** rules) override {
    *rules = nullptr;
    if (g_record->RulesFail) return E_FAIL;
    *rules = new FakeRules;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentProfileTypes(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FirewallEnabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_FirewallEnabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ExcludedInterfaces(NET_FW_PROFILE_TYPE2, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExcludedInterfaces(NET_FW_PROFILE_TYPE2, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BlockAllInboundTraffic(NET_FW_PROFILE_TYPE2, VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_BlockAllInboundTraffic(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(NET_FW_PROFILE_TYPE2,
                                                                             VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(NET_FW_PROFILE_TYPE2,
                                                                             VARIANT_BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ServiceRestriction(INetFwServiceRestriction**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnableRuleGroup(LONG, BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsRuleGroupEnabled(LONG, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RestoreLocalFirewallDefaults() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultInboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultInboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultOutboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultOutboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_IsRuleGroupCurrentlyEnabled(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocalPolicyModifyState(NET_FW_MODIFY_STATE*) override { return E_NOTIMPL; }
};

// Gives REGDB_E_CLASSNOTREG when PolicyFails is set; otherwise a new policy with one reference
// owned by the caller.
HRESULT CreateFakePolicy(INetFwPolicy2** policy) {
  *policy = nullptr;
  if (g_record->PolicyFails) return REGDB_E_CLASSNOTREG;
  *policy = new FakePolicy;
  return S_OK;
}

// RulesCreated counts only successful creations; on E_OUTOFMEMORY the count is unchanged.
HRESULT CreateFakeRule(INetFwRule** rule) {
  *rule = nullptr;
  if (g_record->RuleCreationFails) return E_OUTOFMEMORY;
  ++g_record->RulesCreated;
  *rule = new FakeRule;
  return S_OK;
}

// One entry per call. The tests compare whole Log vectors, so each failure must log exactly once.
void LogText(const wchar_t* text) { g_record->Log.push_back(text); }

// Positional aggregate initialisation, so the entries must follow the member order of
// setup::FIREWALL_SEAM.
const setup::FIREWALL_SEAM kFakeSeam = {CreateFakePolicy, CreateFakeRule, LogText};

}  // namespace

// g_record is set before the seam is installed, so fakes made through it always find a record.
// nullptr clears both; the fixture's TearDown passes it, leaving g_record null between tests.
void UseFakeFirewall(FIREWALL_RECORD* record) {
  g_record = record;
  setup::SetFirewallSeamForTest(record ? &kFakeSeam : nullptr);
}
