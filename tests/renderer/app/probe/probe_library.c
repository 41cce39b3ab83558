/* A library for the loader tests: it names itself. */
const char* probe_name(void) {
    return PROBE_NAME;
}
