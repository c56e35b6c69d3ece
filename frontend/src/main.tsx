// Entry module of the page.
import "./styles.css";
import { boot } from "./boot";

boot();
