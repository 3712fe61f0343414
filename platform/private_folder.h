#pragma once

#include <QString>

// Folders only the user may look into: the thumbnail caches show what the
// user's pictures look like, and a folder another user can write to (or
// made in the user's place, as anyone can in /tmp) would let that user plant
// links and files the program then writes through or reads.
namespace PrivateFolder {

// Makes folder when it is missing (its parents as mkdir -p does, itself with
// mode 0700), or accepts an existing one only when it is a real folder (not a
// symbolic link) owned by this user with no access for group and others.
// False with a sentence saying why otherwise; nothing is changed then.
bool Ensure(const QString& folder, QString* why = nullptr);

// A new private folder "<prefix>XXXXXX" in parent, named at random and made
// exclusively (mkdtemp), so nobody can have made it first. Empty on failure.
QString MakeUnique(const QString& parent, const QString& prefix, QString* why = nullptr);


// Where thumbnail caches go unless the settings name another folder: the
// user's cache folder ($XDG_CACHE_HOME/quorvane_zel32).
QString DefaultCacheFolder();

// The folder the caches are to use, given the one the settings name (empty:
// the default). A chosen folder that is not private is refused and the
// default taken; when that cannot be had either, a new private folder in the
// system temporary folder. refusal tells why the chosen one was not taken
// (empty when it was, or when the settings held the shared folder in the
// temporary folder that earlier versions made for everyone, which is simply
// left). Empty only when no private folder can be made at all.
QString UsableCacheFolder(const QString& chosen, QString* refusal = nullptr);

}  // namespace PrivateFolder
