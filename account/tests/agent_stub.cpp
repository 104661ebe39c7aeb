// Constant answers: agent installed, level high enough, every error name unknown.
extern "C" bool is_agent_installed(void) { return true; }
extern "C" bool is_lower_agent(int) { return false; }
extern "C" const char *__app_control_error(int) { return "UNKNOWN__Error"; }
