// Internal to the layer: what a web view's guards know of its documents. GTK tells the layer
// when the user really pressed a button or key; the page side (the web process extension) tells
// it which document each such input landed in and which document is about to raise a dialog.
// Page script can neither forge a trusted input nor send these reports.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "policy/policy.h"

namespace platform {

// A real input takes part in the guards' decisions this long after GTK delivered it (a busy
// page may handle it late, and a server answers a gestured navigation later still).
inline constexpr gint64 kInputLifetimeUs = 5 * G_USEC_PER_SEC;

// One real click or key press, and what the page side said of where it landed.
struct Input {
  std::uint64_t serial = 0;
  gint64 time = 0;  // monotonic µs
  bool reported = false;
  // Every document that reported it is one the policy admits.
  bool admitted = true;
  // It landed in an inner frame of another origin than the top document's, one the policy
  // does not admit.
  bool foreign_inner_frame = false;
  bool download_taken = false;
};

// A navigation that the engine says a user gesture led to, and the input that was the latest
// when it started.
struct GesturedNavigation {
  std::string uri;
  gint64 time = 0;
  std::uint64_t input = 0;
};

struct DialogSource {
  std::uint64_t frame = 0;
  std::string origin;
};

class GuardState {
 public:
  GuardState(const policy::AccessPolicy& policy, std::string window_label)
      : policy_(policy), window_label_(std::move(window_label)) {}

  // The view's state, attached to it by install_guard_state (window.cpp).
  static GuardState* of(WebKitWebView* webview);

  bool admits(std::string_view origin) const;

  // GTK delivered a real button or key press to the view.
  void note_real_input(gint64 now);
  // The page side saw a trusted input in a document of `origin`.
  void note_input_document(std::string_view origin, bool top_frame, std::string_view top_origin,
                           gint64 now);
  // The latest real input, if it is recent.
  const Input* recent_input(gint64 now) const;
  Input* input(std::uint64_t serial);

  void note_navigation(std::string uri, gint64 now);
  // The gestured navigation to `uri`, removed from the record when `take`.
  std::optional<GesturedNavigation> navigation_to(const std::string& uri, gint64 now, bool take);

  // The top document of `origin` starts a navigation of the top frame to `uri` (its page side
  // saw the engine announce it); kept, once, only when the policy admits that document.
  void note_top_navigation(std::string_view origin, std::string uri);
  // The program itself is about to load `uri` in the top frame (its first load, a reload, a
  // retry, the strip's way back, a step through history the user asked for).
  void note_own_load(std::string uri);
  // Whether a top-frame load of `uri` that has just started was announced by either of the
  // above, taking the announcement.
  bool take_started_load(const std::string& uri);
  // The top frame committed a document of `origin`: what its predecessor announced is void (the
  // program's own announcements stand).
  void note_top_commit(std::string_view origin);
  // Whether the top frame shows a document the policy admits.
  bool top_admitted() const { return top_admitted_; }

  // The document that the latest press or click (a script's click included) went to, as its
  // page side reported: whether the policy admits it, and its origin. Taken by the next
  // chooser a page asks for.
  struct EventDocument {
    bool admitted = false;
    std::string origin;
  };
  std::optional<EventDocument> event_document;

  // The document that is raising a dialog right now, as its page side reported.
  std::optional<DialogSource> dialog_source;
  // The document that called print() last. The engine asks for the print dialog after the
  // call has returned; the request takes the latest call, so a call the engine never turned
  // into a request cannot lend its document to a later one of another document (which
  // reports itself first).
  void note_print_call(DialogSource source);
  std::optional<DialogSource> take_print_call();

  // When the latest dialog of each frame (0: of no known frame) was answered or dismissed.
  void note_dialog_end(std::uint64_t frame, gint64 now);
  gint64 dialog_end(std::uint64_t frame) const;

  // The program's leave-page questions on screen, and how many have been answered in all, so
  // that a window close can tell whether the page asked and the user chose to stay.
  int leave_questions_open = 0;
  std::uint64_t leave_questions_answered = 0;

 private:
  void forget_old(gint64 now);

  const policy::AccessPolicy& policy_;
  std::string window_label_;
  std::uint64_t next_serial_ = 1;
  std::deque<Input> inputs_;  // newest last
  std::deque<GesturedNavigation> navigations_;
  std::map<std::uint64_t, gint64> dialog_ends_;
  std::optional<DialogSource> print_call_;
  struct AnnouncedLoad {
    std::string uri;
    bool own = false;
  };
  std::deque<AnnouncedLoad> announced_loads_;  // oldest first
  bool top_admitted_ = false;
};

// Makes the state of `webview` and keeps it up to date: its real inputs, its gestured
// navigations and the page side's "guard.*" messages. `policy` must outlive the view.
void install_guard_state(WebKitWebView* webview, const policy::AccessPolicy& policy,
                         std::string window_label);

}  // namespace platform
