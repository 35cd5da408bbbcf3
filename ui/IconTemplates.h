// The SVG templates of the widget icons. Each draws in "currentColor", which
// createIcon replaces by the theme's colour before rendering.
#pragma once

namespace bso::ui::icons {

// A vertical bar at the left and a chevron pointing left.
inline constexpr const char* kFirstPage =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 -960 960 960">)"
    R"(<path fill="currentColor" d="M245 -730 L333 -730 L333 -230 L245 -230 Z M653 -730 L715 -668 L527 -480 L715 -292 L653 -230 L403 -480 Z"/></svg>)";

// A chevron pointing left.
inline constexpr const char* kPrevPage =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 -960 960 960">)"
    R"(<path fill="currentColor" d="M574 -730 L636 -668 L448 -480 L636 -292 L574 -230 L324 -480 Z"/></svg>)";

// A chevron pointing right.
inline constexpr const char* kNextPage =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 -960 960 960">)"
    R"(<path fill="currentColor" d="M386 -730 L324 -668 L512 -480 L324 -292 L386 -230 L636 -480 Z"/></svg>)";

// A chevron pointing right and a vertical bar at the right.
inline constexpr const char* kLastPage =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 -960 960 960">)"
    R"(<path fill="currentColor" d="M715 -730 L627 -730 L627 -230 L715 -230 Z M307 -730 L245 -668 L433 -480 L245 -292 L307 -230 L557 -480 Z"/></svg>)";

// A magnifier: a ring with a handle towards the lower right. The ring's
// outer circle runs counter-clockwise and its inner one clockwise, so the
// inside stays empty while the handle, drawn like the outer circle, merges
// with the ring where they overlap.
inline constexpr const char* kMagnifier =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 -960 960 960">)"
    R"(<path fill="currentColor" d="M150 -560 A250 250 0 1 0 650 -560 A250 250 0 1 0 150 -560 Z )"
    R"(M230 -560 A170 170 0 1 1 570 -560 A170 170 0 1 1 230 -560 Z )"
    R"(M522 -364 L731 -156 L804 -229 L596 -438 Z"/></svg>)";

// A table: a solid header row over a frame holding a 3 × 3 grid of cells.
inline constexpr const char* kTable =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 -960 960 960">)"
    R"(<path fill="currentColor" fill-rule="evenodd" d="M120 -840 L840 -840 L840 -120 L120 -120 Z )"
    R"(M180 -580 L353 -580 L353 -473 L180 -473 Z M393 -580 L567 -580 L567 -473 L393 -473 Z M607 -580 L780 -580 L780 -473 L607 -473 Z )"
    R"(M180 -433 L353 -433 L353 -327 L180 -327 Z M393 -433 L567 -433 L567 -327 L393 -327 Z M607 -433 L780 -433 L780 -327 L607 -327 Z )"
    R"(M180 -287 L353 -287 L353 -180 L180 -180 Z M393 -287 L567 -287 L567 -180 L393 -180 Z M607 -287 L780 -287 L780 -180 L607 -180 Z"/></svg>)";

// A view: an eye, its outline and pupil filled, the ring between them open.
inline constexpr const char* kView =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 -960 960 960">)"
    R"(<path fill="currentColor" fill-rule="evenodd" d="M480 -760 C280 -760 140 -620 60 -480 )"
    R"(C140 -340 280 -200 480 -200 C680 -200 820 -340 900 -480 C820 -620 680 -760 480 -760 Z )"
    R"(M480 -660 A180 180 0 1 0 480 -300 A180 180 0 1 0 480 -660 Z )"
    R"(M480 -570 A90 90 0 1 0 480 -390 A90 90 0 1 0 480 -570 Z"/></svg>)";

// A document: three lines of text inside a rounded square frame (for the
// viewer's "View in Text viewer" button).
inline constexpr const char* kTextDocument =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<path fill="currentColor" fill-rule="evenodd" d="M6 3 H18 A3 3 0 0 1 21 6 V18 A3 3 0 0 1 18 21 H6 A3 3 0 0 1 3 18 V6 A3 3 0 0 1 6 3 Z )"
    R"(M6.5 5 H17.5 A1.5 1.5 0 0 1 19 6.5 V17.5 A1.5 1.5 0 0 1 17.5 19 H6.5 A1.5 1.5 0 0 1 5 17.5 V6.5 A1.5 1.5 0 0 1 6.5 5 Z )"
    R"(M7.5 8 H16.5 V9.8 H7.5 Z M7.5 11.1 H16.5 V12.9 H7.5 Z M7.5 14.2 H13.5 V16 H7.5 Z"/></svg>)";

} // namespace bso::ui::icons
