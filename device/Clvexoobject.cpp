/*
 * Keeps a doubly linked chain that starts at Head. Append walks to the tail and links the object
 * there, Unlink splices it out and clears its links, and clearing deletes only members whose Owner
 * is this list.
 */
#include "device/Clvexoobject.h"

void clVexoObjectList::Append(clVexoObject* obj) {
  if (!obj) return;
  clVexoObject* last = GetLast();
  obj->Prev = last;
  obj->Next = nullptr;
  if (last)
    last->Next = obj;
  else
    Head = obj;
}

void clVexoObjectList::Unlink(clVexoObject* obj) {
  if (!obj) return;
  if (obj == Head) {
    Head = obj->Next;
    if (Head) Head->Prev = nullptr;
  } else {
    if (obj->Prev) obj->Prev->Next = obj->Next;
    if (obj->Next) obj->Next->Prev = obj->Prev;
  }
  obj->Prev = nullptr;
  obj->Next = nullptr;
}

// Walks from Head each time, so every Append takes time in proportion to the list's length.
clVexoObject* clVexoObjectList::GetLast() const {
  clVexoObject* obj = Head;
  while (obj && obj->Next) obj = obj->Next;
  return obj;
}

void clVexoObjectList::ClearMembers() {
  // Members owned by another list stay alive; their links are left as they are.
  clVexoObject* obj = Head;
  while (obj) {
    clVexoObject* next = obj->Next;
    if (obj->Owner == this) delete obj;
    obj = next;
  }
  Head = nullptr;
}
