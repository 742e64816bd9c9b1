#pragma once
// Root object of the device model and the intrusive list that links it.

#include <cstdint>

class clVexoObjectList;

class clVexoObject {
 public:
  clVexoObject() = default;
  virtual ~clVexoObject() = default;
  clVexoObject(const clVexoObject&) = delete;
  clVexoObject& operator=(const clVexoObject&) = delete;

  uint8_t IsList = 0;
  clVexoObject* Prev = nullptr;
  clVexoObject* Next = nullptr;
  // The list that deletes this object when it is cleared; null when none.
  clVexoObjectList* Owner = nullptr;
};

class clVexoObjectList : public clVexoObject {
 public:
  clVexoObjectList() { IsList = 1; }
  ~clVexoObjectList() override { ClearMembers(); }

  void Append(clVexoObject* obj);
  void Unlink(clVexoObject* obj);
  clVexoObject* GetHead() const { return Head; }
  clVexoObject* GetLast() const;
  virtual void Clear() { ClearMembers(); }

  clVexoObject* Head = nullptr;

 private:
  void ClearMembers();
};
