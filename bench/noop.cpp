// The do-nothing baseline: the cost of starting a C++ program built like ours.
int main() {}
