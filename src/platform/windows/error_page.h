// Internal to the layer: the program's page for a panel that did not arrive, made from its
// template for one cause. The template holds one <section data-case="NAME"> … </section> per
// cause (not nested); the page keeps the one asked for and drops the others, and puts the
// values into its {name} fields, escaped for HTML.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The addresses that the page's buttons lead to. They are never loaded: a click on one in the
// program's page is taken by the window (load_retry.cpp) and does what it names.
inline constexpr std::string_view kPageActionScheme = "shell-action";
inline constexpr std::string_view kRetryAction = "shell-action:retry";
inline constexpr std::string_view kOpenPortalAction = "shell-action:open-portal";

using PageFields = std::vector<std::pair<std::string, std::string>>;

// The page for `cause`. A template without that case keeps its "unreachable" one, so an older
// page still says something true.
std::string render_error_page(std::string_view page_template, std::string_view cause,
                              const PageFields& fields);

}  // namespace platform
