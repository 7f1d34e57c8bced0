// The keyboard as the sender's wait for the line watches it: a key ends that
// wait at once, and what the wait saw spares the keyboard a look of its own.
#ifndef QUENDRIX_POSIX_KEYBOARD_WAKE_H
#define QUENDRIX_POSIX_KEYBOARD_WAKE_H

// The descriptor to watch: -1 where the input is no terminal of ours or has
// ended; KEYBOARD_KEY_WAITING when a key is already in hand.
enum { KEYBOARD_KEY_WAITING = -2 };
int KeyboardWakeDescriptor();

// How the wait ended for the keyboard: readable, gone (hung up), or neither.
void KeyboardWaitEnded(bool readable, bool gone);

#endif
