/*
 * Maps each kind word to a factory that builds a new bound object of that kind for the given main
 * window; RegisterBuiltInKinds makes nine such entries, one per built-in kind.
 */
#include "register_kinds.h"

#include "debug_bound.h"
#include "image_bound.h"
#include "label_bound.h"
#include "launcher_bound.h"
#include "list_view_bound.h"
#include "memo_pad_bound.h"
#include "object_registry.h"
#include "slave_bound.h"
#include "tree_view_bound.h"
#include "thumbnail_bound.h"

void RegisterBuiltInKinds() {
  // Each factory returns a fresh std::unique_ptr, so every call makes a separate object that the
  // caller owns.
  RegisterBoundKind(QStringLiteral("treeview"), [](QWidget* w) { return std::make_unique<TTreeViewBound>(w); });
  RegisterBoundKind(QStringLiteral("listview"), [](QWidget* w) { return std::make_unique<TListViewBound>(w); });
  RegisterBoundKind(QStringLiteral("label"), [](QWidget* w) { return std::make_unique<TLabelBound>(w); });
  RegisterBoundKind(QStringLiteral("image"), [](QWidget* w) { return std::make_unique<TImageBound>(w); });
  RegisterBoundKind(QStringLiteral("app"), [](QWidget* w) { return std::make_unique<TLauncherBound>(w); });
  // This word is the same one TMemoPadBound::OwnRecord writes into its record.
  RegisterBoundKind(QStringLiteral("memopad"), [](QWidget* w) { return std::make_unique<TMemoPadBound>(w); });
  RegisterBoundKind(QStringLiteral("debug"), [](QWidget* w) { return std::make_unique<TDebugBound>(w); });
  RegisterBoundKind(QStringLiteral("thumbnail"), [](QWidget* w) { return std::make_unique<TThumbnailBound>(w); });
  RegisterBoundKind(QStringLiteral("slave"), [](QWidget* w) { return std::make_unique<TSlaveBound>(w); });
}
