// Whether something outside the program (a termination signal) asks a running
// transfer to stop, as the abort key would. Each backend answers it; the
// sender marks the span in which a stop is a stop and not an end.
#ifndef QUENDRIX_PLATFORM_TRANSFER_STOP_H
#define QUENDRIX_PLATFORM_TRANSFER_STOP_H

void TransferStopWatch(bool running);
bool TransferStopRequested();

// Before the download-start command the dialogue is watched the same way: a
// termination request waits for it to stop at its next step, with the
// adapter reset, instead of ending the program at once.
void DialogueStopWatch(bool watching);

#endif
