// Station simulator: plays the controller, the detector and the ZA-1 over
// pseudo-terminals. Filled in by the simulator work.
int main() { return 0; }
