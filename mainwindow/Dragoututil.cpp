#include "mainwindow/Dragoututil.h"

#include <cstring>
#include <new>

#include "engine/Filecopyutil.h"
#include "engine/Restorerunutil.h"
#include "foundation/Winfolderutil.h"

namespace {

void PutLe32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// A medium with its own copy of the data; TYMED_NULL when it cannot be copied.
STGMEDIUM CopyMedium(const STGMEDIUM& in) {
  STGMEDIUM out = {};
  out.tymed = TYMED_NULL;
  if (in.tymed == TYMED_HGLOBAL && in.hGlobal) {
    out.hGlobal = DuplicateGlobalMemory(in.hGlobal);
    if (out.hGlobal) out.tymed = TYMED_HGLOBAL;
  } else if (in.tymed == TYMED_GDI && in.hBitmap) {
    out.hBitmap = static_cast<HBITMAP>(CopyImage(in.hBitmap, IMAGE_BITMAP, 0, 0, 0));
    if (out.hBitmap) out.tymed = TYMED_GDI;
  }
  return out;
}

template <typename T>
HRESULT QueryOwn(T* self, REFIID iid, REFIID own, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, own)) {
    *out = self;
    self->AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

HGLOBAL BuildHDropBlock(const std::wstring& path) {
  const SIZE_T size = 24 + 2 * path.size();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!block) return nullptr;
  BYTE* p = static_cast<BYTE*>(GlobalLock(block));
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  PutLe32(p + 0, 20);  // pFiles
  PutLe32(p + 16, 1);  // fWide; pt and fNC stay 0
  for (size_t i = 0; i < path.size(); ++i) {
    p[20 + 2 * i] = static_cast<BYTE>(path[i]);
    p[21 + 2 * i] = static_cast<BYTE>(path[i] >> 8);
  }
  GlobalUnlock(block);
  return block;
}

HGLOBAL DuplicateGlobalMemory(HGLOBAL handle) {
  const SIZE_T size = GlobalSize(handle);
  const void* from = GlobalLock(handle);
  if (!from) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_FIXED, size);
  if (copy) memcpy(reinterpret_cast<void*>(copy), from, size);
  GlobalUnlock(handle);
  return copy;
}

// ---------------------------------------------------------------- data object

clDataObject::clDataObject(const FORMATETC* formats, const STGMEDIUM* media, UINT count) {
  formats_ = new (std::nothrow) FORMATETC[count ? count : 1];
  media_ = new (std::nothrow) STGMEDIUM[count ? count : 1];
  if (!Valid()) return;
  count_ = count;
  for (UINT i = 0; i < count; ++i) {
    formats_[i] = formats[i];
    media_[i] = CopyMedium(media[i]);
  }
}

clDataObject::~clDataObject() {
  for (UINT i = 0; media_ && i < count_; ++i)
    if (media_[i].tymed != TYMED_NULL) ReleaseStgMedium(&media_[i]);
  delete[] formats_;
  delete[] media_;
}

HRESULT clDataObject::QueryInterface(REFIID iid, void** out) { return QueryOwn(this, iid, IID_IDataObject, out); }
ULONG clDataObject::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
ULONG clDataObject::Release() {
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

bool clDataObject::HoldsAllMedia() const {
  for (UINT i = 0; i < count_; ++i)
    if ((formats_[i].tymed & (TYMED_HGLOBAL | TYMED_GDI)) && media_[i].tymed == TYMED_NULL) return false;
  return true;
}

int clDataObject::FindFormat(const FORMATETC* query) const {
  if (!query) return -1;
  for (UINT i = 0; i < count_; ++i)
    if ((formats_[i].tymed & query->tymed) && formats_[i].cfFormat == query->cfFormat &&
        formats_[i].dwAspect == query->dwAspect)
      return static_cast<int>(i);
  return -1;
}

HRESULT clDataObject::GetData(FORMATETC* query, STGMEDIUM* medium) {
  const int i = FindFormat(query);
  if (i < 0 || !medium) return DV_E_FORMATETC;
  const STGMEDIUM& stored = media_[i];
  if (stored.tymed != formats_[i].tymed) return DV_E_FORMATETC;  // the data could not be kept
  STGMEDIUM out = {};
  out.tymed = formats_[i].tymed;
  out.pUnkForRelease = nullptr;
  if (out.tymed == TYMED_HGLOBAL) {
    // Every receiver owns and frees its own copy.
    out.hGlobal = DuplicateGlobalMemory(stored.hGlobal);
    if (!out.hGlobal) return E_OUTOFMEMORY;
  } else if (out.tymed == TYMED_GDI) {
    out.hBitmap = static_cast<HBITMAP>(CopyImage(stored.hBitmap, IMAGE_BITMAP, 0, 0, 0));
    if (!out.hBitmap) return E_OUTOFMEMORY;
  } else {
    return DV_E_FORMATETC;
  }
  *medium = out;
  return S_OK;
}

HRESULT clDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }
HRESULT clDataObject::QueryGetData(FORMATETC* query) { return FindFormat(query) >= 0 ? S_OK : DV_E_FORMATETC; }
HRESULT clDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}
HRESULT clDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
HRESULT clDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (direction != DATADIR_GET) return E_NOTIMPL;
  return CreateFormatEtcEnumerator(count_, formats_, out);
}
HRESULT clDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT clDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT clDataObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

// ---------------------------------------------------------------- drop source

HRESULT clDropSource::QueryInterface(REFIID iid, void** out) { return QueryOwn(this, iid, IID_IDropSource, out); }
ULONG clDropSource::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
ULONG clDropSource::Release() {
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT clDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
  return S_OK;
}

HRESULT clDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// ---------------------------------------------------------------- format enumerator

clEnumFormatEtc::clEnumFormatEtc(const FORMATETC* formats, UINT count) {
  formats_ = new (std::nothrow) FORMATETC[count ? count : 1];
  if (!formats_) return;
  count_ = count;
  for (UINT i = 0; i < count; ++i) formats_[i] = formats[i];
}

clEnumFormatEtc::~clEnumFormatEtc() { delete[] formats_; }

HRESULT clEnumFormatEtc::QueryInterface(REFIID iid, void** out) { return QueryOwn(this, iid, IID_IEnumFORMATETC, out); }
ULONG clEnumFormatEtc::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
ULONG clEnumFormatEtc::Release() {
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT clEnumFormatEtc::Next(ULONG wanted, FORMATETC* out, ULONG* fetched) {
  ULONG copied = 0;
  if (out) {
    // The one format of this program has no target device, so plain copies suffice.
    while (copied < wanted && position_ < count_) out[copied++] = formats_[position_++];
  }
  if (fetched) *fetched = copied;
  return copied == wanted ? S_OK : S_FALSE;
}

HRESULT clEnumFormatEtc::Skip(ULONG n) {
  position_ += n;
  return position_ > count_ ? S_FALSE : S_OK;
}

HRESULT clEnumFormatEtc::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT clEnumFormatEtc::Clone(IEnumFORMATETC** out) {
  const HRESULT hr = CreateFormatEtcEnumerator(count_, formats_, out);
  if (SUCCEEDED(hr)) static_cast<clEnumFormatEtc*>(*out)->SetPosition(position_);
  return hr;
}

// ---------------------------------------------------------------- creation and the drag

HRESULT CreateDataObject(const FORMATETC* formats, const STGMEDIUM* media, UINT count, IDataObject** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (count && (!formats || !media)) return E_INVALIDARG;
  clDataObject* object = new (std::nothrow) clDataObject(formats, media, count);
  if (!object) return E_OUTOFMEMORY;
  if (!object->Valid()) {
    object->Release();
    return E_OUTOFMEMORY;
  }
  if (!object->HoldsAllMedia()) {  // a format without its data would fail every receiver
    object->Release();
    return E_OUTOFMEMORY;
  }
  *out = object;
  return S_OK;
}

HRESULT CreateFormatEtcEnumerator(UINT count, const FORMATETC* formats, IEnumFORMATETC** out) {
  if (count == 0 || !formats || !out) return E_INVALIDARG;
  *out = nullptr;
  clEnumFormatEtc* e = new (std::nothrow) clEnumFormatEtc(formats, count);
  if (!e) return E_OUTOFMEMORY;
  if (!e->Valid()) {
    e->Release();
    return E_OUTOFMEMORY;
  }
  *out = e;
  return S_OK;
}

HRESULT DoFileDragDrop(const FORMATETC* formats, const STGMEDIUM* media, UINT count, DWORD allowedEffects) {
  clDropSource* source = new (std::nothrow) clDropSource();
  if (!source) return E_OUTOFMEMORY;
  IDataObject* data = nullptr;
  HRESULT hr = CreateDataObject(formats, media, count, &data);
  if (FAILED(hr)) {
    source->Release();
    return hr;
  }
  DWORD effect = DROPEFFECT_NONE;
  hr = DoDragDrop(data, source, allowedEffects, &effect);
  // A target that still holds the data object keeps it alive on its own reference.
  data->Release();
  source->Release();
  return hr;
}

HRESULT DragOutGlobalMemory(CLIPFORMAT format, DWORD tymed, HGLOBAL handle, DWORD allowedEffects) {
  FORMATETC f = {format, nullptr, DVASPECT_CONTENT, -1, tymed};
  STGMEDIUM m = {};
  m.tymed = tymed;
  m.hGlobal = handle;
  m.pUnkForRelease = nullptr;
  const HRESULT hr = DoFileDragDrop(&f, &m, 1, allowedEffects);
  ReleaseStgMedium(&m);
  return hr;
}

HRESULT DragOutHDrop(HGLOBAL handle, DWORD allowedEffects) {
  return DragOutGlobalMemory(CF_HDROP, TYMED_HGLOBAL, handle, allowedEffects);
}

HRESULT DragOutFile(const std::wstring& path) {
  if (path.empty()) return S_FALSE;
  HGLOBAL block = BuildHDropBlock(path);
  if (!block) return E_OUTOFMEMORY;
  return DragOutHDrop(block, DROPEFFECT_COPY);
}

bool StartDragOutFromList(DRAG_OUT_START& start, clRestoreRunner& runner, bool hasSelection,
                          const std::wstring& caption, const std::wstring& itemPath) {
  if (!start.DragOut_Mouse_Down) return false;
  start.DragOut_Mouse_Down = 0;  // one drag per press
  if (!hasSelection || caption == L".." || itemPath.empty()) return false;
  // Set before the placeholder exists, so the shell's report of its creation
  // is already ignored by the real-time road.
  runner.Drag_Out_Active = 1;
  runner.Drop_Grace_Ticks = 0;
  runner.Restore_Source_Path = itemPath;
  start.DragOut_Temp_Folder = GetRestoreTempFolder(true);
  start.Last_Drag_Result = start.Drag ? start.Drag(start.DragOut_Temp_Folder) : E_FAIL;
  DeletePathTree(nullptr, start.DragOut_Temp_Folder);
  runner.DragEnded();
  return true;
}
