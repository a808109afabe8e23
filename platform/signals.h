#pragma once
// The signals by which another program asks this one to stop (SIGTERM, SIGINT,
// SIGHUP), caught into a flag that the frame loop looks at.

// From now on the three signals set the flag instead of ending the process (and
// SDL installs no handlers of its own). Call before the video system starts.
void catchStopSignals();

// One of the signals arrived since catchStopSignals.
bool stopSignalled();
