// TComponent: ownership and weak references.
#include "classlib/Vcl.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->components_.push_back(this);
}

// Destruction order: owned components go first (last created first, each
// leaving this list as it dies), then this component leaves its owner, then
// every weak reference to it becomes null.
TComponent::~TComponent() {
  FreeOwnedComponents();
  if (owner_) {
    auto& list = owner_->components_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  for (TWeakRef* ref : weakRefs_) ref->target_ = nullptr;
}

void TComponent::FreeOwnedComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    last->Free();  // its destructor removes it from components_
  }
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) return nullptr;
  return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const std::wstring& name) const {
  for (TComponent* c : components_) {
    if (!name.empty() && c->name_ == name) return c;
  }
  return nullptr;
}

void TComponent::Free() {
  BeforeDestruction();
  delete this;
}

TComponent::TWeakRef::TWeakRef(TComponent* target) : target_(target) {
  if (target_) target_->weakRefs_.push_back(this);
}

TComponent::TWeakRef::~TWeakRef() {
  if (target_) {
    auto& refs = target_->weakRefs_;
    refs.erase(std::remove(refs.begin(), refs.end(), this), refs.end());
  }
}
