// Keeps the program library valid while its folders are still empty.
