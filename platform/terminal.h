#pragma once
// The terminal backend of the console (ncurses). Other platform code that
// draws into the terminal (the graphics presenter) coordinates through here.

namespace vx {

// True while ncurses owns the terminal.
bool termactive();

// Off while something else (the scope picture) fills the terminal: printing
// still goes to the screen model but is not drawn. On again redraws the
// text screen whole.
void termtextvisible(bool on);

}  // namespace vx
