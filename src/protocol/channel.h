// What the program and the page side (its module in each web process) say to each other over the
// engine's user messages: each message's name and the GVariant types of its parameters and its
// reply, the keys of the page side's start-up data, the kinds of a call's arguments, the size from
// which arguments travel apart, and the text of a refused call. Both sides read them from here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace protocol {

struct Message {
  const char* name;
  const char* parameters;  // GVariant type; nullptr: the message carries none
  const char* reply;       // GVariant type of the reply; nullptr: none is asked for
};

// Page side -> program, once per page: the label of the page's window.
inline constexpr Message kWindow{"channel.window", nullptr, "(s)"};
// Page side -> program: a call (command, the document's origin, body kind, body), answered with
// (ok, JSON text of the value or of the rejection). A large body comes instead in the message's
// one file descriptor, a sealed memory file.
inline constexpr Message kInvoke{"channel.invoke", "(sssay)", "(bs)"};
// Program -> page side: an event for one document (its id, the handler ids, the event, the
// payload's JSON text), answered with whether that document is still there.
inline constexpr Message kEvent{"channel.event", "(satss)", "b"};

// Page side -> program, no reply asked: the guards' reports.
// A trusted pointer or key press: the document's origin, whether it is the top frame's, and the
// top frame's origin.
inline constexpr Message kGuardInput{"guard.input", "(sbs)", nullptr};
// A click dispatched in a document, a script's too: as kGuardInput. The engine opens a file or
// colour chooser as what a click on such an input does.
inline constexpr Message kGuardClick{"guard.click", "(sbs)", nullptr};
// The top document starts a navigation of its own frame: its origin and the address.
inline constexpr Message kGuardTopNavigation{"guard.top-navigation", "(ss)", nullptr};
// A dialog call is about to run: the frame's id and origin.
inline constexpr Message kGuardDialog{"guard.dialog", "(ts)", nullptr};
// That dialog call has returned: the frame's id.
inline constexpr Message kGuardDialogEnd{"guard.dialog-end", "(t)", nullptr};
// A print() call is about to run: the frame's id and origin. The engine asks for the print
// dialog after the call has returned, so this report stands on its own.
inline constexpr Message kGuardPrint{"guard.print", "(ts)", nullptr};
// Every guard report's name starts with this.
inline constexpr std::string_view kGuardPrefix = "guard.";

// Program -> page side, no reply asked: the program is about to load this address in the top
// frame itself (its first load, a reload, a retry, the way back from another site), sent ahead
// of the load on the same connection.
inline constexpr Message kOwnTopLoad{"top-frame.own-load", "(s)", nullptr};
// Page side -> program, through the engine: a top-frame load the page side turned down goes to
// this prefix followed by its address, a scheme no one serves, and fails there.
inline constexpr std::string_view kRefusedTopLoadPrefix = "orvel-refused:";

// Program -> page side, no reply asked: a pen's or eraser's sample, sent before the engine's own
// event of it. The pointer event's type and screen position as the engine will give them,
// pressure 0 to 1, tilt in degrees and the Pointer Events buttons (1 for a pen that touches, 32
// for an eraser, 2 for the barrel button).
inline constexpr Message kInputPen{"input.pen", "(siidddi)", nullptr};

// Keys of the page side's start-up data, a dictionary (a{sv}).
inline constexpr const char* kPublishInterfaceKey = "channel.interface";  // b
inline constexpr const char* kPolicyKey = "channel.policy";               // kPolicyType
// Whether the page side makes pointer events of touches (the engine makes none).
inline constexpr const char* kTouchPointersKey = "input.touch-pointers";  // b
// How many touches the seat's touchscreen follows; 0 without one.
inline constexpr const char* kMaxTouchPointsKey = "input.max-touch-points";  // u
// GTK's long-press time, after which a still finger asks for the context menu.
inline constexpr const char* kLongPressKey = "input.long-press-ms";  // u
// The access policy (policy/wire.h): each distinct grant once (app-local or not, its URL
// pattern's eight component patterns protocol to hash, none when local, its window patterns),
// then per command the numbers of the grants that admit and that refuse it.
inline constexpr const char* kPolicyType = "(a(basas)a{s(auau)})";

// The kinds of a call's body.
inline constexpr const char* kJsonBody = "json";      // JSON text
inline constexpr const char* kBytesBody = "bytes";    // the raw bytes of an ArrayBuffer or view
inline constexpr const char* kFramedBody = "framed";  // JSON, its large strings after it raw

// Arguments at least this large travel in a sealed memory file and are decoded off the
// program's UI thread; top-level strings at least this long travel after the JSON text as raw
// UTF-8. Smaller ones cost less to carry inline than to hand over.
inline constexpr std::size_t kLargeArguments = 64 * 1024;

// The answer to a call the policy refuses: "Command <name> not allowed by ACL".
inline std::string refusal_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

}  // namespace protocol
