/*
 * Deskloom add-on modules: the interface between the program and a module.
 *
 * A module is a shared library named "*.zmb" in the folder "AddOn" beside the
 * program. It shows a pane inside an object of kind "module" and exchanges
 * command words (see the program's command-word definitions) with the objects
 * related to it. One loaded library serves any number of such objects; each
 * object is one instance inside the library.
 *
 * This header is plain C (usable from C and C++) and names no toolkit types.
 *
 * Conventions
 * - Every export below is an extern "C" function with default visibility.
 *   The program looks them up by name; a module lacking any of them, except
 *   the two reaction-type functions, is refused with "Invalid Module: ".
 * - Integers are fixed-width. A boolean is returned in the low byte of a
 *   uint32_t: non-zero is true.
 * - Strings are UTF-8 and NUL-terminated.
 *   Strings the program passes in belong to the program and are valid only
 *   during the call: copy what you keep.
 *   Strings a module returns belong to the module and must stay valid at
 *   least until the module's next call that returns a string; the program
 *   copies each one at once. NULL reads as an empty string.
 * - The instance identifier is the native window id of the program's panel
 *   that hosts the instance. A module built on the same toolkit as the
 *   program finds that panel with QWidget::find(instance) and puts its own
 *   pane on it; a module that only exchanges command words may use the
 *   number as a plain key.
 * - The program calls every export from its user-interface thread, and the
 *   module calls the program back on that thread only. A module with threads
 *   of its own guards its entry points itself.
 *
 * Life of an instance, as the program drives it:
 *   stdGetModuleSpec, stdGetModuleInfo, reaction types   (on loading)
 *   stdPrepare -> stdSetPtrSendCommand -> stdSetDataString
 *   -> any number of stdRecvCommand, callbacks into the program,
 *      stdPrefenceOpen / stdPrefenceChanged / stdPrefenceClose rounds,
 *      stdParentChange, stdGetDataString (whenever the project is saved)
 *   -> stdRelease; the library is unloaded when its last user is gone.
 */
#ifndef ZEL_ADDON_H
#define ZEL_ADDON_H

#include <stdint.h>

#ifdef __cplusplus
#define ZEL_ADDON_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define ZEL_ADDON_EXPORT __attribute__((visibility("default")))
#endif

/* The interface version stdGetModuleSpec must return. */
#define ZEL_ADDON_SPEC 0x1A1A0007u

/*
 * The program's callback through which an instance sends a command word to
 * the objects its host object is related to. context is the pointer given
 * with stdSetPtrSendCommand; instance is not used by the program. data is a
 * NUL-terminated text or NULL, size its buffer size including the terminator
 * (0 without data); the program reads at most size bytes and copies them.
 * Returns true (low byte) when a related object accepted the word. Once the
 * host object is gone the context is dead and the callback returns false.
 */
typedef uint32_t (*TZelSendCommand)(void *context, uint32_t instance, uint32_t word, const char *data,
                                    uint32_t size);

/* The interface version: ZEL_ADDON_SPEC. */
ZEL_ADDON_EXPORT uint32_t stdGetModuleSpec(void);

/*
 * Descriptive texts by index: 0 name, 1 version, 2 description, 3 holder
 * (maker), 4 location (home page), 5 manual (address of the manual). The
 * program asks for 0 to 5; a module may answer more. Returned string: see
 * the conventions above.
 */
ZEL_ADDON_EXPORT const char *stdGetModuleInfo(int32_t index);

/*
 * The system and target bits (the high 16 bits of a command word) the
 * module sends and accepts. They decide which objects may be related to the
 * module's objects. Optional: a module without them gets 0 for both, and its
 * objects can then not be related at all.
 */
ZEL_ADDON_EXPORT uint32_t stdGetSendReactionType(void);
ZEL_ADDON_EXPORT uint32_t stdGetRecvReactionType(void);

/* Creates the instance for the host panel, or finds it. True when it exists afterwards. */
ZEL_ADDON_EXPORT uint32_t stdPrepare(uint32_t instance);

/* Destroys the instance. Unknown instances are ignored. */
ZEL_ADDON_EXPORT void stdRelease(uint32_t instance);

/* The host panel got a new window id: move the instance from the old id to the new one. */
ZEL_ADDON_EXPORT void stdParentChange(uint32_t oldInstance, uint32_t newInstance);

/* The data the instance asked to be stored, handed back when a project opens. text: the program's. */
ZEL_ADDON_EXPORT void stdSetDataString(uint32_t instance, const char *text);

/* The data the instance wants stored with the project. Returned string: see the conventions. */
ZEL_ADDON_EXPORT const char *stdGetDataString(uint32_t instance);

/*
 * A command word arrived for the instance, with its payload (data NULL and
 * size 0 without one; data belongs to the program and lives for the call).
 * True when the instance accepts the word.
 */
ZEL_ADDON_EXPORT uint32_t stdRecvCommand(uint32_t instance, uint32_t word, const char *data, uint32_t size);

/* The callback and context through which the instance sends words. */
ZEL_ADDON_EXPORT void stdSetPtrSendCommand(uint32_t instance, TZelSendCommand callback, void *context);

/*
 * The instance's preference items, shown in the object's preference form
 * after the program's own: comma text of entries "name:kind=value", kind
 * one of CheckBox, EditText, InformationText, Integer, FileDialog,
 * PictureDialog, ComboBox, TextLines. Returned string: see the conventions.
 */
ZEL_ADDON_EXPORT const char *stdPrefenceOpen(uint32_t instance);

/*
 * The form's values changed (Changed) or the form closes (Close). text holds
 * one "name=value" line per item of the form, the program's own items
 * included, separated by CR LF; it belongs to the program.
 */
ZEL_ADDON_EXPORT void stdPrefenceChanged(uint32_t instance, const char *text);
ZEL_ADDON_EXPORT void stdPrefenceClose(uint32_t instance, const char *text);

/* The signatures of the exports, for hosts that look them up by name. */
typedef uint32_t (*TStdGetModuleSpec)(void);
typedef const char *(*TStdGetModuleInfo)(int32_t index);
typedef uint32_t (*TStdGetReactionType)(void);
typedef uint32_t (*TStdPrepare)(uint32_t instance);
typedef void (*TStdRelease)(uint32_t instance);
typedef void (*TStdParentChange)(uint32_t oldInstance, uint32_t newInstance);
typedef void (*TStdSetDataString)(uint32_t instance, const char *text);
typedef const char *(*TStdGetDataString)(uint32_t instance);
typedef uint32_t (*TStdRecvCommand)(uint32_t instance, uint32_t word, const char *data, uint32_t size);
typedef void (*TStdSetPtrSendCommand)(uint32_t instance, TZelSendCommand callback, void *context);
typedef const char *(*TStdPrefenceOpen)(uint32_t instance);
typedef void (*TStdPrefenceText)(uint32_t instance, const char *text);

#endif /* ZEL_ADDON_H */
