// Drag-out of restored files. The application does not know the drop folder
// when the drag starts, so it drags a placeholder (the empty hidden restore
// temporary folder) as CF_HDROP; the shell copies it into the drop folder,
// its change report names that folder, and the restore writes the item there.
// The OLE side: a data object, a drop source and a format enumerator of our
// own. Main thread only.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>

class clRestoreRunner;

// The CF_HDROP block of one path: DROPFILES {pFiles 20, pt (0, 0), fNC 0,
// fWide 1}, the UTF-16 path, two zero characters; 24 + 2 x length bytes.
// Null when it cannot be allocated; the caller frees it.
HGLOBAL BuildHDropBlock(const std::wstring& path);
// A new fixed block with the same bytes; null on failure.
HGLOBAL DuplicateGlobalMemory(HGLOBAL handle);

class clDataObject : public IDataObject {
 public:
  // Copies of the formats and media; the object keeps its own copy of every
  // medium's data, so a drop target may ask for it after the drag has ended.
  clDataObject(const FORMATETC* formats, const STGMEDIUM* media, UINT count);
  bool Valid() const { return formats_ != nullptr && media_ != nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* query, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* query, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* query) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** out) override;
  virtual ~clDataObject();

  // Index of the first stored format that serves the query, or -1.
  int FindFormat(const FORMATETC* query) const;
  // Every global-memory and bitmap medium got its own copy.
  bool HoldsAllMedia() const;

 private:
  clDataObject(const clDataObject&) = delete;
  clDataObject& operator=(const clDataObject&) = delete;
  LONG refs_ = 1;
  UINT count_ = 0;
  FORMATETC* formats_ = nullptr;  // owned
  STGMEDIUM* media_ = nullptr;    // owned, with owned copies of the data
};

class clDropSource : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;
  virtual ~clDropSource() = default;

 private:
  LONG refs_ = 1;
};

class clEnumFormatEtc : public IEnumFORMATETC {
 public:
  clEnumFormatEtc(const FORMATETC* formats, UINT count);
  bool Valid() const { return formats_ != nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Next(ULONG wanted, FORMATETC* out, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG n) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override;
  virtual ~clEnumFormatEtc();

  ULONG Position() const { return position_; }
  void SetPosition(ULONG position) { position_ = position; }

 private:
  clEnumFormatEtc(const clEnumFormatEtc&) = delete;
  clEnumFormatEtc& operator=(const clEnumFormatEtc&) = delete;
  LONG refs_ = 1;
  ULONG position_ = 0;
  ULONG count_ = 0;
  FORMATETC* formats_ = nullptr;  // owned
};

HRESULT CreateDataObject(const FORMATETC* formats, const STGMEDIUM* media, UINT count, IDataObject** out);
// (urlmon.h already declares a CreateFormatEnumerator of its own.)
HRESULT CreateFormatEtcEnumerator(UINT count, const FORMATETC* formats, IEnumFORMATETC** out);

// The drag itself: drop source and data object made, DoDragDrop, both released.
HRESULT DoFileDragDrop(const FORMATETC* formats, const STGMEDIUM* media, UINT count, DWORD allowedEffects);
// One global-memory format; the handle is released (freed) afterwards.
HRESULT DragOutGlobalMemory(CLIPFORMAT format, DWORD tymed, HGLOBAL handle, DWORD allowedEffects);
HRESULT DragOutHDrop(HGLOBAL handle, DWORD allowedEffects);
// Drags one path with DROPEFFECT_COPY; S_FALSE for an empty path, E_OUTOFMEMORY
// when the block cannot be made.
HRESULT DragOutFile(const std::wstring& path);

// The file list's mouse side of a drag-out. A press arms one drag; the first
// move with the press held starts it unless no row or ".." is selected.
typedef std::function<HRESULT(const std::wstring& path)> DRAG_OUT_FN;
struct DRAG_OUT_START {
  BYTE DragOut_Mouse_Down = 0;
  std::wstring DragOut_Temp_Folder;
  DRAG_OUT_FN Drag = DragOutFile;  // tests drive the flow through their own drag
  HRESULT Last_Drag_Result = S_OK;
};
// True when a drag was started. The runner gets the item path and the drag
// state; the placeholder exists only during the drag.
bool StartDragOutFromList(DRAG_OUT_START& start, clRestoreRunner& runner, bool hasSelection,
                          const std::wstring& caption, const std::wstring& itemPath);
