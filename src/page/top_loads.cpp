#include "page/top_loads.h"

#include <libsoup/soup.h>

#include <deque>
#include <string>
#include <string_view>

#include "ownership/gobject_ptr.h"
#include "page/channel.h"
#include "page/frame_reports.h"
#include "policy/document.h"
#include "protocol/channel.h"
#include "url/url.h"

namespace page {

using ownership::GRef;

namespace {

constexpr char kStateKey[] = "orvel-top-loads";
// A document that announces more loads than it starts keeps only the latest.
constexpr std::size_t kKept = 16;

struct TopLoads {
  GRef<WebKitFrame> top;             // unset until the top frame's first document
  std::deque<std::string> own;       // the program's, each until its load starts
  std::deque<std::string> document;  // the top document's, until it is replaced
};

TopLoads* state_of(WebKitWebPage* page) {
  return static_cast<TopLoads*>(g_object_get_data(G_OBJECT(page), kStateKey));
}

// The address as the engine requests it: parsed, and without its fragment, which no request
// carries.
std::string request_address(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return std::string(address);
  std::string href = parsed->href();
  if (auto hash = href.find('#'); hash != std::string::npos) href.resize(hash);
  return href;
}

void keep(std::deque<std::string>& list, const char* address) {
  list.push_back(request_address(address));
  if (list.size() > kKept) list.pop_front();
}

bool take(std::deque<std::string>& list, const std::string& address) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it != address) continue;
    list.erase(it);
    return true;
  }
  return false;
}

// A request for the top frame's next document: the engine asks for a document with HTML first
// (a script's own request asks for anything), and names the address of the top frame's load
// in the page's address as soon as that load starts, before its request is sent.
bool asks_for_a_document(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
  return accept && std::string_view(accept).starts_with("text/html");
}

bool is_top_frame_address(WebKitWebPage* page, const std::string& address) {
  const char* top = webkit_web_page_get_uri(page);
  return top && request_address(top) == address;
}

bool top_document_admitted(const TopLoads& state) {
  const policy::AccessPolicy* policy = page_policy();
  if (!policy || !state.top) return false;
  // The document still shown: a new one replaces it only when its load commits.
  const std::string origin = document_origin(state.top.get());
  // The window is not known here before the page's first call; a document that some window
  // admits is guarded, which the program's own judgement of the load then repeats.
  return origin != "null" &&
         policy::admits_in_some_window(*policy, policy::Origin::from_serialized(origin));
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected_response, gpointer) {
  // A redirect continues a load that was let go.
  if (redirected_response) return FALSE;
  TopLoads* state = state_of(page);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!state || !uri || !asks_for_a_document(request)) return FALSE;
  const std::string address = request_address(uri);
  if (!is_top_frame_address(page, address)) return FALSE;
  if (take(state->own, address) || take(state->document, address)) return FALSE;
  if (!top_document_admitted(*state)) return FALSE;
  // Sent to an address no one serves instead, so that the load fails before anything leaves
  // the process and the shown document stays; the program, which sees that address, knows the
  // load was turned down here and says so. (A request cancelled outright would load an empty
  // document in the top frame.)
  const std::string refused = std::string(protocol::kRefusedTopLoadPrefix) + address;
  webkit_uri_request_set_uri(request, refused.c_str());
  return FALSE;
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != protocol::kOwnTopLoad.name) {
    return FALSE;
  }
  GVariant* parameters = webkit_user_message_get_parameters(message);
  TopLoads* state = state_of(page);
  if (state && parameters &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kOwnTopLoad.parameters))) {
    const char* address = nullptr;
    g_variant_get(parameters, "(&s)", &address);
    keep(state->own, address);
  }
  return TRUE;
}

}  // namespace

void guard_top_loads(WebKitWebPage* page) {
  ownership::attach_owned<TopLoads>(page, kStateKey);
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

void note_top_document_navigation(WebKitWebPage* page, const char* address) {
  if (TopLoads* state = state_of(page); state && address) keep(state->document, address);
}

std::string top_document_origin(WebKitWebPage* page) {
  TopLoads* state = state_of(page);
  if (state && state->top) return document_origin(state->top.get());
  // Before the top frame's first document has a window, only its address can say.
  const char* top = webkit_web_page_get_uri(page);
  auto parsed = url::parse(top ? top : "");
  return parsed ? parsed->origin() : "null";
}

void note_top_document(WebKitWebPage* page, WebKitFrame* frame) {
  TopLoads* state = state_of(page);
  if (!state) return;
  if (state->top.get() != frame) state->top = GRef<WebKitFrame>::ref(frame);
  state->document.clear();
}

}  // namespace page
