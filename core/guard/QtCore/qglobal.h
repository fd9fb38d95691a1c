// Every Qt header comes through here. The core is built ahead of this guard so that it stays a
// library of the standard library alone, which its tests and benchmark run without a display.
#error "The description core links no Qt: keep toolkit code in ui/."
