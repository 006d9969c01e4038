// What an X error does to the process. Xlib reports a failed request later,
// when it next reads from the connection, to one error handler for the whole
// process; its default handler prints the error and exits with code 1.
//
// SDL talks to the X server over two connections: one for the windows and
// their events, and one on which it wakes a wait for events. Whenever an event
// comes in while SDL_WaitEvent sleeps, SDL also sends a ClientMessage to the
// window on that second connection, for a waiter that may sleep in another
// thread. The wait for an answer is then over, and the run may end and destroy
// the window at once, on the first connection. The server orders the requests
// of two connections as it pleases: on a busy machine it may destroy the window
// before it gets to the message, and then refuses the message with BadWindow.
// SDL reads that error only when it closes the second connection as it shuts
// down, after the closing screen, where the default handler would turn a run
// that ended well into exit code 1.
#pragma once

namespace pixmar::platform {

// Installs, once for the process, an X error handler that drops BadWindow for
// a SendEvent request: the event was for a window that no longer exists, there
// is nobody left to receive it and nothing to undo. Every other error goes to
// the handler that was there before (Xlib's default: the message, then exit
// code 1), so that real faults still show.
//
// To be called before SDL opens its X connections: SDL puts its own handler in
// front of the one it finds, passes errors on to it, and puts it back when it
// shuts down, before it closes the connections where the error is read.
void tolerateEventsForDestroyedWindows();

}  // namespace pixmar::platform
