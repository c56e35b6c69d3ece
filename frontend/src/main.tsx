// Entry module of the page.
import "./styles/index.css";
import { boot } from "./boot";

boot();
