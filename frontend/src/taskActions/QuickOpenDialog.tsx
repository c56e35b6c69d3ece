// Quick open: find a project file by name and open it in a file tab.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { searchFiles } from "../commands/api/backlog";
import { useAppStore } from "../stores/appStore";
import { Dialog } from "../ui/Dialog";
import { markMatches, nameIndices, toFileMatches, type FileMatch } from "./quickOpenMatch";
import styles from "./QuickOpenDialog.module.css";

export const SEARCH_QUIET_MS = 30;

export function QuickOpenDialog() {
  const open = useAppStore((state) => state.quickOpenOpen);
  const close = () => useAppStore.getState().setQuickOpenOpen(false);
  return (
    <Dialog open={open} onClose={close} label="Quick open" className={styles.dialog}>
      <QuickOpenSearch onClose={close} />
    </Dialog>
  );
}

function Marked({ text, indices }: { text: string; indices: ReadonlySet<number> }) {
  return (
    <>
      {markMatches(text, indices).map((piece, index) =>
        piece.matched ? (
          <mark key={index} className={styles.match}>
            {piece.text}
          </mark>
        ) : (
          <span key={index}>{piece.text}</span>
        ),
      )}
    </>
  );
}

function QuickOpenSearch({ onClose }: { onClose: () => void }) {
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<FileMatch[]>([]);
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const generation = useRef(0);

  useEffect(() => input.current?.focus(), []);

  useEffect(() => {
    const mine = ++generation.current;
    setSelected(0);
    if (query === "") {
      setResults([]);
      return;
    }
    const timer = setTimeout(() => {
      searchFiles(query).then(
        (answer) => mine === generation.current && setResults(toFileMatches(answer)),
        () => mine === generation.current && setResults([]),
      );
    }, SEARCH_QUIET_MS);
    return () => clearTimeout(timer);
  }, [query]);

  useEffect(() => {
    const option = list.current?.children[selected] as HTMLElement | undefined;
    option?.scrollIntoView?.({ block: "nearest" });
  }, [selected, results]);

  const openFile = (match: FileMatch) => {
    useAppStore.getState().openTab({ id: match.path, title: match.name, type: "file" });
    onClose();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (results.length === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected((selected + step + results.length) % results.length);
    } else if (event.key === "Enter") {
      event.preventDefault();
      const match = results[selected];
      if (match) openFile(match);
    }
  };

  const optionId = (index: number) => `quick-open-option-${index}`;
  return (
    <div className={styles.search}>
      <input
        ref={input}
        className={styles.input}
        type="text"
        placeholder="Type to search files..."
        autoComplete="off"
        spellCheck={false}
        aria-label="Search files"
        role="combobox"
        aria-expanded={results.length > 0}
        aria-controls="quick-open-results"
        aria-activedescendant={results.length > 0 ? optionId(selected) : undefined}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {query !== "" && results.length === 0 ? <p className={styles.empty}>No files found</p> : null}
      {results.length > 0 ? (
        <ul ref={list} id="quick-open-results" className={styles.results} role="listbox" aria-label="Files">
          {results.map((match, index) => {
            const pathMarks = new Set(match.matchIndices);
            return (
              <li
                key={match.path}
                id={optionId(index)}
                role="option"
                aria-selected={index === selected}
                className={styles.option}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => openFile(match)}
              >
                <span className={styles.name}>
                  <Marked text={match.name} indices={nameIndices(match)} />
                </span>
                <span className={styles.path}>
                  <Marked text={match.path} indices={pathMarks} />
                </span>
              </li>
            );
          })}
        </ul>
      ) : null}
    </div>
  );
}
