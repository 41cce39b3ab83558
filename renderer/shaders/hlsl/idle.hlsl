// Does nothing: the idle thread's dispatch keeps the queue busy without touching memory.

[numthreads(1, 1, 1)]
void CSMain() {
}
