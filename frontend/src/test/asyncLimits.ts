// waitFor and findBy wait long enough for a busy machine: a test fails because
// what it waits for never happens, never because it came late.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 10_000 });
