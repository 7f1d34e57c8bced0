// The adapter model lands here.
