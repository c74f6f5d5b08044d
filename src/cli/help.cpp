#include "cli/help.h"

#include <algorithm>

#include "app/contract.h"
#include "cli/text.h"

namespace zerlino::cli {

std::string Bilingual::str() const { return tr(en, de); }

namespace {

constexpr size_t kLineWidth = 80;
constexpr size_t kWidestOptionColumn = 30;  // a longer option gets its text on the next line

const Bilingual kRunOptionsHeading{
    "Run options (this run only; the settings file stays as it is):",
    "Lauf-Optionen (nur für diesen Lauf; die Einstellungsdatei bleibt, wie sie ist):"};

// "auto (default), text, qr, ...": the mode words a run may join, from the
// engine's description, so a new mode shows here by itself.
std::string joinableModes(std::string_view defaultMark) {
    const nlohmann::json modes = describeContract()["modes"];
    const nlohmann::json alone = modes["alone"];
    std::string out;
    for (const auto& word : modes["words"]) {
        if (std::find(alone.begin(), alone.end(), word) != alone.end()) continue;
        out += (out.empty() ? "" : ", ") + word.get<std::string>();
        if (word == "auto") out += " (" + std::string(defaultMark) + ")";
    }
    return out;
}

std::vector<OptionDoc> modeOptions() {
    static const std::string modeEn = joinableModes("default") +
                                      ", or several joined by commas (text,qr); pages alone splits every N pages";
    static const std::string modeDe =
        joinableModes("Vorgabe") + " oder mehrere mit Komma (text,qr); pages allein trennt alle N Seiten";
    return {
        {"--mode", {"M", "M"}, {modeEn, modeDe}},
        {"--pages", {"N", "N"},
         {"pages per document for --mode pages; alone it means --mode pages",
          "Seiten pro Dokument für --mode pages; allein heißt es --mode pages"}},
    };
}

// The description of one setting, for the texts that name its values.
nlohmann::json describedSetting(std::string_view key) {
    const nlohmann::json settings = describeContract()["settings"];
    for (const auto& s : settings)
        if (s["key"].get<std::string>() == key) return s;
    return nlohmann::json::object();
}

// "a, b, c": the values a setting may take.
std::string choiceList(std::string_view key) {
    std::string out;
    for (const auto& choice : describedSetting(key).value("choices", nlohmann::json::array()))
        out += (out.empty() ? "" : ", ") + choice["value"].get<std::string>();
    return out;
}

// "0 to 100": the range of a numeric setting.
std::string rangeText(std::string_view key, std::string_view to) {
    const nlohmann::json s = describedSetting(key);
    return s.value("min", nlohmann::json(0)).dump() + " " + std::string(to) + " " + s.value("max", nlohmann::json(0)).dump();
}

std::vector<OptionDoc> runOptions() {
    // Help texts hold views: the texts made from the description live as long as the program.
    static const std::string toleranceEn = "blank-page tolerance, " + rangeText("blankPageTolerance", "to");
    static const std::string toleranceDe = "Toleranz der Leerseiten-Erkennung, " + rangeText("blankPageTolerance", "bis");
    static const std::string conflictEn = "when a file exists: " + choiceList("fileConflictMode");
    static const std::string conflictDe = "wenn eine Datei existiert: " + choiceList("fileConflictMode");
    return {
        {"--remove-blank, --keep-blank", {}, {"leave blank pages out, or keep them", "leere Seiten weglassen oder behalten"}},
        {"--tolerance", {"N", "N"},
         {toleranceEn, toleranceDe}},
        {"--correct-orientation, --no-correct-orientation", {},
         {"straighten turned pages, or not", "gedrehte Seiten ausrichten oder nicht"}},
        {"--smart-rename, --no-smart-rename", {},
         {"name documents after their content, or not", "Dokumente nach ihrem Inhalt benennen oder nicht"}},
        {"--conflict", {"MODE", "MODUS"},
         {conflictEn, conflictDe}},
        {"--search-words", {"LIST", "LISTE"},
         {"comma-separated words that start a document", "kommagetrennte Suchwörter, die ein Dokument beginnen"}},
        {"--tray-routing, --no-tray-routing", {},
         {"route documents to the tray folders, or not", "Dokumente in die Ablage-Ordner leiten oder nicht"}},
    };
}

const OptionDoc kJsonReport{"--json", {}, {"the run's report as JSON on standard output (files written, skipped and "
                                           "failed with their reasons, warnings, summary)",
                                           "den Bericht des Laufs als JSON auf der Standardausgabe (geschriebene, "
                                           "übersprungene und fehlgeschlagene Dateien mit Grund, Warnungen, Zusammenfassung)"}};
const OptionDoc kNulNames{"-0, --null", {}, {"end each written file name with a NUL byte instead of a newline "
                                            "(for xargs -0)",
                                            "jeden geschriebenen Dateinamen mit einem NUL-Byte statt einer "
                                            "Zeilenschaltung beenden (für xargs -0)"}};
const OptionDoc kOutputFolder{"-o, --output", {"DIR", "ORDNER"},
                              {"output folder (default: defaultOutputFolder of the settings)",
                               "Ausgabeordner (Vorgabe: defaultOutputFolder der Einstellungen)"}};

// The options of analyze, split, batch and watch: their own first, then the
// mode options, then the run options under their heading.
std::vector<OptionGroupDoc> documentGroups(std::vector<OptionDoc> own, std::vector<OptionDoc> after = {}) {
    auto modes = modeOptions();
    own.insert(own.end(), modes.begin(), modes.end());
    own.insert(own.end(), after.begin(), after.end());
    return {{{}, std::move(own)}, {kRunOptionsHeading, runOptions()}};
}

std::vector<CommandDoc> makeCommandDocs() {
    std::vector<CommandDoc> docs;
    docs.push_back({
        "analyze",
        {"FILE", "DATEI"},
        {"show the documents found in FILE", "die in DATEI gefundenen Dokumente zeigen"},
        {{"analyze FILE [--mode M] [--pages N] [--json] [run options]",
          "analyze DATEI [--mode M] [--pages N] [--json] [Lauf-Optionen]"}},
        {"Analyses FILE and lists the documents found: pages, route, reason, blank and turned pages, tray folder. "
         "Nothing is written.",
         "Analysiert DATEI und listet die gefundenen Dokumente: Seiten, Route, Grund, leere und gedrehte Seiten, "
         "Ablage-Ordner. Es wird nichts geschrieben."},
        documentGroups({}, {{"--json", {}, {"the document list as JSON on standard output",
                                            "die Dokumentliste als JSON auf der Standardausgabe"}}}),
        {{"zerlino analyze Stapel.pdf --mode qr", {"the documents that the QR codes of Stapel.pdf mark",
                                                   "die Dokumente, die die QR-Codes in Stapel.pdf abgrenzen"}},
         {"zerlino analyze Stapel.pdf --json", {"the same list as JSON, for a script",
                                                "dieselbe Liste als JSON, für ein Skript"}}},
    });
    docs.push_back({
        "split",
        {"FILE", "DATEI"},
        {"analyse FILE and write its documents", "DATEI analysieren und ihre Dokumente schreiben"},
        {{"split FILE [-o DIR] [--mode M] [--pages N] [--json | -0] [run options]",
          "split DATEI [-o ORDNER] [--mode M] [--pages N] [--json | -0] [Lauf-Optionen]"}},
        {"Analyses FILE and writes one PDF per document; the files written are listed on standard output. FILE "
         "itself is not changed.",
         "Analysiert DATEI und schreibt eine PDF pro Dokument; die geschriebenen Dateien stehen danach auf der "
         "Standardausgabe. DATEI selbst bleibt unverändert."},
        documentGroups({kOutputFolder}, {kJsonReport, kNulNames}),
        {{"zerlino split Stapel.pdf -o ~/Dokumente", {"one PDF per document in ~/Dokumente",
                                                      "eine PDF pro Dokument in ~/Dokumente"}},
         {"zerlino split Stapel.pdf --pages 2 -o out", {"a document every two pages",
                                                        "ein Dokument je zwei Seiten"}}},
    });
    docs.push_back({
        "batch",
        {"DIR", "ORDNER"},
        {"split every PDF lying in DIR", "jede PDF in ORDNER trennen"},
        {{"batch DIR [-o DIR] [--mode M] [--pages N] [--json | -0] [run options]",
          "batch ORDNER [-o ORDNER] [--mode M] [--pages N] [--json | -0] [Lauf-Optionen]"}},
        {"Splits every PDF lying in DIR (not in its subfolders), in name order. A file that fails is reported and "
         "the run goes on; the exit status is then 1.",
         "Trennt jede PDF in ORDNER (nicht in Unterordnern), nach Namen geordnet. Eine Datei mit Fehler wird "
         "gemeldet, der Lauf geht weiter; der Rückgabewert ist dann 1."},
        documentGroups({kOutputFolder}, {kJsonReport, kNulNames}),
        {{"zerlino batch ~/Scans -o ~/Dokumente --keep-blank",
          {"every scan of ~/Scans, blank pages kept", "jeden Scan aus ~/Scans, leere Seiten bleiben"}}},
    });
    docs.push_back({
        "watch",
        {"DIR", "ORDNER"},
        {"split every PDF dropped into DIR, until Ctrl-C", "jede in ORDNER abgelegte PDF trennen, bis Strg+C"},
        {{"watch DIR [-o DIR] [--mode M] [--pages N] [run options]",
          "watch ORDNER [-o ORDNER] [--mode M] [--pages N] [Lauf-Optionen]"}},
        {"Watches DIR and splits every PDF that arrives there once it is complete. Files already there are left "
         "alone. Ctrl-C (or SIGTERM) stops after the file in hand.",
         "Überwacht ORDNER und trennt jede dort ankommende PDF, sobald sie vollständig ist. Vorhandene Dateien "
         "bleiben liegen. Strg+C (oder SIGTERM) beendet nach der gerade bearbeiteten Datei."},
        documentGroups({kOutputFolder}),
        {{"zerlino watch /srv/scanner -o /srv/ablage --mode text,qr",
          {"split what the scanner drops, by text marker or QR code",
           "trennt, was der Scanner ablegt, nach Text-Marker oder QR-Code"}}},
    });
    docs.push_back({
        "duplex",
        {"FRONT BACK", "VORNE HINTEN"},
        {"merge front and back sides into one PDF", "Vorder- und Rückseiten zu einer PDF zusammenführen"},
        {{"duplex FRONT BACK [-o OUT] [--no-reverse] [--rotate-back | --no-rotate-back]",
          "duplex VORNE HINTEN [-o AUSGABE] [--no-reverse] [--rotate-back | --no-rotate-back]"}},
        {"Interleaves the front sides and the back sides of a one-sided scan into one PDF named "
         "FRONT_Beidseitig.pdf.",
         "Führt die Vorder- und Rückseiten eines einseitigen Scans zu einer PDF zusammen, genannt "
         "VORNE_Beidseitig.pdf."},
        {{{},
          {{"-o, --output", {"OUT", "AUSGABE"},
            {"a folder, or a file name ending in .pdf (default: the defaultOutputFolder of the settings, else "
             "FRONT's folder); a taken name follows fileConflictMode",
             "ein Ordner oder ein Dateiname auf .pdf (Vorgabe: der defaultOutputFolder der Einstellungen, sonst "
             "der Ordner von VORNE); ein belegter Name folgt fileConflictMode"}},
           {"--no-reverse", {}, {"take the back pages in the order scanned (default: reversed)",
                                 "Rückseiten in gescannter Reihenfolge (Vorgabe: umgekehrt)"}},
           {"--rotate-back", {}, {"turn every back page by 180 degrees (default: rotateBack setting)",
                                  "jede Rückseite um 180 Grad drehen (Vorgabe: Einstellung rotateBack)"}},
           {"--no-rotate-back", {}, {"do not turn the back pages", "Rückseiten nicht drehen"}},
           kJsonReport,
           kNulNames}}},
        {{"zerlino duplex vorne.pdf hinten.pdf -o Akte.pdf",
          {"both scans merged into Akte.pdf", "beide Scans zusammengeführt in Akte.pdf"}}},
    });
    docs.push_back({
        "ocr",
        {"FILE", "DATEI"},
        {"add a searchable text layer", "eine durchsuchbare Textebene hinzufügen"},
        {{"ocr FILE (-o OUT | --in-place)", "ocr DATEI (-o AUSGABE | --in-place)"}},
        {"Recognises the text of every page and adds it as an invisible, searchable text layer. Pages that carry "
         "text already are left as they are (and counted as skipped); a text layer of an earlier run is replaced, "
         "never doubled.",
         "Erkennt den Text jeder Seite und legt ihn als unsichtbare, durchsuchbare Textebene hinzu. Seiten, die "
         "schon Text tragen, bleiben wie sie sind (und zählen als übersprungen); eine Textebene eines früheren "
         "Laufs wird ersetzt, nie verdoppelt."},
        {{{},
          {{"-o, --output", {"OUT", "AUSGABE"},
            {"write the result to OUT (a folder: OUT/FILE's name) and leave FILE as it is; a taken name follows "
             "fileConflictMode",
             "das Ergebnis nach AUSGABE schreiben (ein Ordner: AUSGABE/Name von DATEI), DATEI bleibt unverändert; "
             "ein belegter Name folgt fileConflictMode"}},
           {"--in-place", {}, {"replace FILE by the result (a link: its target)",
                               "DATEI durch das Ergebnis ersetzen (ein Link: sein Ziel)"}},
           kJsonReport,
           kNulNames}}},
        {{"zerlino ocr Brief.pdf -o Brief-durchsuchbar.pdf",
          {"a searchable copy; Brief.pdf stays as it is", "eine durchsuchbare Kopie; Brief.pdf bleibt, wie sie ist"}},
         {"zerlino ocr Brief.pdf --in-place",
          {"Brief.pdf itself becomes searchable", "Brief.pdf selbst wird durchsuchbar"}}},
    });
    docs.push_back({
        "separator-sheets",
        {"-o FILE", "-o DATEI"},
        {"write the printable separator sheets", "die druckbaren Trennblätter schreiben"},
        {{"separator-sheets -o FILE", "separator-sheets -o DATEI"}},
        {"Writes the printable separator sheets (8 A4 pages: the separator sheet twice, then the tray sheets 1 to "
         "6) to FILE.",
         "Schreibt die druckbaren Trennblätter (8 A4-Seiten: das Trennblatt zweimal, dann die Ablage-Blätter 1 "
         "bis 6) nach DATEI."},
        {{{},
          {{"-o, --output", {"FILE", "DATEI"}, {"the PDF to write", "die zu schreibende PDF"}},
           {"--sheet", {"SHEET", "BLATT"},
            {"instead: patch-t or patch-2 (a Kodak patch sheet), labels-code39 or labels-code128 (archive labels "
             "with running numbers)",
             "stattdessen: patch-t oder patch-2 (ein Kodak-Patch-Blatt), labels-code39 oder labels-code128 "
             "(Archiv-Etiketten mit fortlaufender Nummer)"}},
           {"--paper", {"a4|letter", "a4|letter"}, {"paper of --sheet (a4)", "Papier von --sheet (a4)"}},
           {"--prefix", {"TEXT", "TEXT"}, {"labels: text before the number (ASN)", "Etiketten: Text vor der Nummer (ASN)"}},
           {"--first", {"N", "N"}, {"labels: the first number (1)", "Etiketten: die erste Nummer (1)"}},
           {"--pages", {"N", "N"}, {"labels: pages of labels, 1 to 50 (1)", "Etiketten: Seiten, 1 bis 50 (1)"}}}}},
        {{"zerlino separator-sheets -o Trennblätter.pdf && lp Trennblätter.pdf",
          {"write the sheets and print them", "die Blätter schreiben und drucken"}},
         {"zerlino separator-sheets --sheet labels-code39 --first 101 -o Etiketten.pdf",
          {"a page of labels ASN00101 to ASN00124", "eine Seite Etiketten ASN00101 bis ASN00124"}}},
    });
    docs.push_back({
        "config",
        {"get|set|path|show", "get|set|path|show"},
        {"read or change the settings", "Einstellungen lesen oder ändern"},
        {{"config get KEY", "config get SCHLÜSSEL"},
         {"config set KEY VALUE", "config set SCHLÜSSEL WERT"},
         {"config path", "config path"},
         {"config show", "config show"}},
        {"Reads or changes the active settings file. KEY is a member of config.json such as defaultOutputFolder "
         "or removeBlankPages; VALUE is taken as text for text members and as JSON (true, 5, [...]) for the "
         "others.",
         "Liest oder ändert die aktive Einstellungsdatei. SCHLÜSSEL ist ein Eintrag von config.json wie "
         "defaultOutputFolder oder removeBlankPages; WERT gilt bei Text-Einträgen als Text, sonst als JSON "
         "(true, 5, [...])."},
        {},
        {{"zerlino config set defaultOutputFolder ~/Dokumente",
          {"the output folder when -o is not given", "der Ausgabeordner, wenn -o fehlt"}},
         {"zerlino config get removeBlankPages", {"prints true or false", "gibt true oder false aus"}}},
    });
    docs.push_back({
        "serve",
        {"", ""},
        {"the user interface in a browser, without a window", "die Oberfläche im Browser, ohne Fenster"},
        {{"serve [--port P] [--no-open]", "serve [--port P] [--no-open]"}},
        {"Serves the user interface on 127.0.0.1 and prints its address; stops on Ctrl-C. The address holds a "
         "one-time code: it opens the interface once, within a minute, in one browser, which keeps access "
         "through a cookie. The browser opened for you gets a code of its own.",
         "Stellt die Oberfläche auf 127.0.0.1 bereit und gibt ihre Adresse aus; Ende mit Strg+C. Die Adresse "
         "enthält einen Einmal-Code: Sie öffnet die Oberfläche einmal, innerhalb einer Minute, in einem Browser, "
         "der den Zugang danach über ein Cookie behält. Der für Sie geöffnete Browser erhält einen eigenen Code."},
        {{{},
          {{"--port", {"P", "P"}, {"port to listen on (default: a free one)", "Port (Vorgabe: ein freier)"}},
           {"--no-open", {}, {"do not open a browser", "keinen Browser öffnen"}}}}},
        {},
    });
    const std::vector<OptionDoc> queueOptions = {
        {"--queue", {"URL", "URL"},
         {"the shared queue, redis://HOST[:PORT][/DB] (default: the setting queueUrl); never with a password",
          "die gemeinsame Warteschlange, redis://RECHNER[:PORT][/DB] (Vorgabe: Einstellung queueUrl); nie mit "
          "Kennwort"}},
        {"--password-file", {"FILE", "DATEI"},
         {"read the queue's password from FILE (default: the setting queuePasswordFile)",
          "das Kennwort der Warteschlange aus DATEI lesen (Vorgabe: Einstellung queuePasswordFile)"}},
    };
    docs.push_back({
        "worker",
        {"", ""},
        {"carry out the jobs of a shared queue, until Ctrl-C", "Aufträge einer gemeinsamen Warteschlange ausführen, bis Strg+C"},
        {{"worker [--queue URL] [--password-file FILE]", "worker [--queue URL] [--password-file DATEI]"}},
        {"Takes the split jobs of a queue that several machines share, one at a time, with the settings each job "
         "was submitted with, and stores each job's report on the queue. A job whose worker stops answering is "
         "taken over by another after queueLeaseSeconds; one that failed queueMaxAttempts times is set aside with "
         "its reasons. Ctrl-C (or SIGTERM) stops after the job in hand; a second Ctrl-C hands it back to the queue.",
         "Nimmt die Trenn-Aufträge einer Warteschlange, die sich mehrere Rechner teilen, einen nach dem anderen, "
         "mit den Einstellungen, mit denen jeder eingestellt wurde, und legt den Bericht jedes Auftrags in der "
         "Warteschlange ab. Einen Auftrag, dessen Worker nicht mehr antwortet, übernimmt nach queueLeaseSeconds "
         "ein anderer; einer, der queueMaxAttempts-mal fehlschlug, wird mit seinen Gründen abgelegt. Strg+C (oder "
         "SIGTERM) beendet nach dem laufenden Auftrag; ein zweites Strg+C gibt ihn an die Warteschlange zurück."},
        {{{}, queueOptions}},
        {{"zerlino worker --queue redis://scan-server:6379 --password-file /etc/zerlino/queue.pass",
          {"work for the queue on scan-server", "für die Warteschlange auf scan-server arbeiten"}}},
    });
    {
        std::vector<OptionDoc> own = queueOptions;
        own.push_back(kOutputFolder);
        docs.push_back({
            "submit",
            {"FILE...", "DATEI..."},
            {"put split jobs on a shared queue", "Trenn-Aufträge in eine gemeinsame Warteschlange stellen"},
            {{"submit FILE... [--queue URL] [-o DIR] [--mode M] [--pages N] [--wait] [--json] [run options]",
              "submit DATEI... [--queue URL] [-o ORDNER] [--mode M] [--pages N] [--wait] [--json] [Lauf-Optionen]"}},
            {"Puts one job for every FILE on the queue, with the settings as they are now (run options included), "
             "and prints each job's id and file. FILE and the output folder must be paths that the workers see "
             "alike (a shared folder).",
             "Stellt für jede DATEI einen Auftrag in die Warteschlange, mit den Einstellungen, wie sie jetzt sind "
             "(Lauf-Optionen eingeschlossen), und gibt Kennung und Datei jedes Auftrags aus. DATEI und der "
             "Ausgabeordner müssen Pfade sein, die die Worker gleich sehen (ein gemeinsamer Ordner)."},
            documentGroups(own, {{"--wait", {}, {"follow the jobs to their end: the files they wrote on standard output, failed jobs on standard error",
                                                  "die Aufträge bis zu ihrem Ende verfolgen: die geschriebenen Dateien auf der Standardausgabe, fehlgeschlagene auf der Standardfehlerausgabe"}},
                                 {"--json", {}, {"the job ids (with --wait: their results) as JSON",
                                                 "die Auftragskennungen (mit --wait: ihre Ergebnisse) als JSON"}}}),
            {{"zerlino submit /srv/scans/*.pdf -o /srv/ablage --mode qr",
              {"one job per scan", "ein Auftrag je Scan"}}},
        });
    }
    {
        std::vector<OptionDoc> own = queueOptions;
        own.push_back({"--json", {}, {"the state as JSON", "der Stand als JSON"}});
        docs.push_back({
            "queue",
            {"status", "status"},
            {"show the state of a shared queue", "den Stand einer gemeinsamen Warteschlange zeigen"},
            {{"queue status [--queue URL] [--json]", "queue status [--queue URL] [--json]"}},
            {"Shows how many jobs wait, which are running on which worker, how many are done, and the jobs that "
             "failed with their reasons.",
             "Zeigt, wie viele Aufträge warten, welche auf welchem Worker laufen, wie viele erledigt sind, und die "
             "fehlgeschlagenen Aufträge mit ihren Gründen."},
            {{{}, own}},
            {},
        });
    }
    docs.push_back({
        "call",
        {"OPERATION [JSON ...]", "OPERATION [JSON ...]"},
        {"run one operation, print its JSON result", "eine Operation ausführen, ihr JSON-Ergebnis ausgeben"},
        {{"call OPERATION [JSON argument ...]", "call OPERATION [JSON-Argument ...]"}},
        {"Runs one operation of the program with JSON arguments and prints its JSON result; events are printed "
         "as JSON lines on standard error.",
         "Führt eine Operation des Programms mit JSON-Argumenten aus und gibt ihr JSON-Ergebnis aus; Ereignisse "
         "erscheinen als JSON-Zeilen auf der Standardfehlerausgabe."},
        {},
        {{"zerlino call GetAppVersion", {"prints the version as a JSON text", "gibt die Version als JSON-Text aus"}}},
    });
    docs.push_back({
        "help",
        {"[COMMAND]", "[BEFEHL]"},
        {"this text, or the options of a command", "dieser Text oder die Optionen eines Befehls"},
        {{"help [COMMAND]", "help [BEFEHL]"}},
        {},
        {},
        {},
    });
    return docs;
}

// Display width of UTF-8 text: one column per code point.
size_t columns(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// `text` filled into lines of at most kLineWidth columns, every line
// starting with `indent` spaces; the first line's indent is already written
// when `firstWritten` is set.
std::string fill(std::string_view text, size_t indent, bool firstWritten = false) {
    std::string out;
    size_t at = 0;
    bool lineEmpty = true;
    if (!firstWritten) {
        out.append(indent, ' ');
    }
    at = indent;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(pos, end - pos);
        pos = end + 1;
        if (word.empty()) continue;
        if (!lineEmpty && at + 1 + columns(word) > kLineWidth) {
            out += '\n';
            out.append(indent, ' ');
            at = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++at;
        }
        out += word;
        at += columns(word);
        lineEmpty = false;
    }
    out += '\n';
    return out;
}

std::string paragraphs(const Bilingual& text) {
    std::string out;
    std::string all = text.str();
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos) end = all.size();
        out += fill(std::string_view(all).substr(pos, end - pos), 0);
        pos = end + 1;
    }
    return out;
}

std::string optionColumn(const OptionDoc& o) {
    std::string col = "  " + std::string(o.spelling);
    if (!o.value.empty()) col += " " + o.value.str();
    return col;
}

std::string optionList(const std::vector<OptionDoc>& options) {
    size_t width = 0;
    for (const auto& o : options) {
        size_t w = columns(optionColumn(o));
        if (w <= kWidestOptionColumn) width = std::max(width, w);
    }
    width += 2;
    std::string out;
    for (const auto& o : options) {
        std::string col = optionColumn(o);
        size_t w = columns(col);
        out += col;
        if (w + 2 > width) {
            out += '\n';
            out += fill(o.text.str(), width);
        } else {
            out.append(width - w, ' ');
            out += fill(o.text.str(), width, true);
        }
    }
    return out;
}

std::string usageWord() { return tr("usage: ", "Aufruf: "); }

}  // namespace

const std::vector<CommandDoc>& commandDocs() {
    static const std::vector<CommandDoc> docs = makeCommandDocs();
    return docs;
}

const std::vector<OptionDoc>& globalOptionDocs() {
    static const std::vector<OptionDoc> docs = {
        {"--config-path", {"DIR", "ORDNER"},
         {"settings folder instead of ~/.config/PDF-Zerlino", "Einstellungsordner statt ~/.config/PDF-Zerlino"}},
        {"-q, --quiet", {}, {"errors only", "nur Fehler"}},
        {"-v, --verbose", {}, {"also the debug lines", "auch die Debug-Zeilen"}},
        {"-h, --help", {}, {"help", "Hilfe"}},
        {"--version", {}, {"the program version", "die Programmversion"}},
    };
    return docs;
}

const std::vector<ExitStatusDoc>& exitStatusDocs() {
    static const std::vector<ExitStatusDoc> docs = {
        {0, {"success", "Erfolg"}},
        {1, {"failure: a file or document could not be written (the summary is on standard error)",
             "Fehler: eine Datei oder ein Dokument wurde nicht geschrieben (die Zusammenfassung steht auf der "
             "Standardfehlerausgabe)"}},
        {2, {"usage error", "falscher Aufruf"}},
        {3, {"everything written, but pages gave warnings", "alles geschrieben, aber Seiten mit Warnungen"}},
        {130, {"interrupted (Ctrl-C); files already complete stay", "abgebrochen (Strg+C); bereits fertige Dateien bleiben"}},
    };
    return docs;
}

Bilingual programSynopsis() {
    return {"[--config-path DIR] [-q | -v] <command> [options] [arguments]",
            "[--config-path ORDNER] [-q | -v] <Befehl> [Optionen] [Argumente]"};
}

Bilingual programDescription() {
    return {"Splits scanned batches into their documents, from a terminal or a script.",
            "Trennt gescannte Stapel in ihre Dokumente, im Terminal oder in einem Skript."};
}

const std::vector<ManualSectionDoc>& manualSections() {
    static const std::vector<ManualSectionDoc> sections = {
        {{"ENVIRONMENT", "UMGEBUNG"},
         {{"LC_ALL, LC_MESSAGES, LANG",
           {"The first one set decides the language of help, usage and error messages and run summaries: "
            "German when it begins with \"de\", English otherwise. An English error line gives the error's "
            "German text in brackets; log lines are German either way.",
            "Die erste gesetzte Variable bestimmt die Sprache von Hilfe, Aufruf- und Fehlermeldungen und "
            "Zusammenfassungen: Deutsch, wenn sie mit \"de\" beginnt, sonst Englisch. Eine englische "
            "Fehlerzeile nennt den deutschen Fehlertext in Klammern; Protokollzeilen sind immer deutsch."}},
          {"XDG_CONFIG_HOME",
           {"The per-user settings folder is $XDG_CONFIG_HOME/PDF-Zerlino when set.",
            "Der Einstellungsordner des Benutzers ist $XDG_CONFIG_HOME/PDF-Zerlino, wenn gesetzt."}}}},
        {{"FILES", "DATEIEN"},
         {{"~/.config/PDF-Zerlino/config.json",
           {"The settings, shared with the window program pdf-zerlino; --config-path names another folder.",
            "Die Einstellungen, gemeinsam mit dem Fensterprogramm pdf-zerlino; --config-path nennt einen anderen "
            "Ordner."}}}},
    };
    return sections;
}

std::string overviewHelp() {
    std::string out = usageWord() + "zerlino " + programSynopsis().str() + "\n\n";
    out += programDescription().str() + "\n\n";
    out += tr("Commands:\n", "Befehle:\n");
    std::vector<OptionDoc> commands;
    std::vector<std::string> columnTexts;
    for (const auto& c : commandDocs()) {
        std::string col = std::string(c.name);
        if (!c.operands.str().empty()) col += " " + c.operands.str();
        columnTexts.push_back(std::move(col));
    }
    for (size_t i = 0; i < commandDocs().size(); ++i)
        commands.push_back({columnTexts[i], {}, commandDocs()[i].summary});
    out += optionList(commands);
    out += "\n" + tr("Global options:\n", "Allgemeine Optionen:\n");
    out += optionList(globalOptionDocs());
    out += "\n" + tr("Exit status:", "Rückgabewert:");
    for (const auto& e : exitStatusDocs()) out += " " + std::to_string(e.code) + " " + e.meaning.str() + ",";
    out.back() = '.';
    out += "\n";
    out += tr("'zerlino help COMMAND' shows the options of a command.\n",
              "'zerlino help BEFEHL' zeigt die Optionen eines Befehls.\n");
    return out;
}

std::optional<std::string> commandHelp(std::string_view command) {
    auto it = std::find_if(commandDocs().begin(), commandDocs().end(),
                           [&](const CommandDoc& c) { return c.name == command; });
    if (it == commandDocs().end()) return std::nullopt;
    const CommandDoc& c = *it;
    std::string out;
    const std::string usage = usageWord();
    for (size_t i = 0; i < c.synopsis.size(); ++i)
        out += (i == 0 ? usage : std::string(columns(usage), ' ')) + "zerlino " + c.synopsis[i].str() + "\n";
    if (!c.description.empty()) out += "\n" + paragraphs(c.description);
    for (const auto& g : c.groups) {
        out += "\n";
        if (!g.heading.empty()) out += g.heading.str() + "\n";
        out += optionList(g.options);
    }
    if (!c.examples.empty()) {
        out += "\n" + tr("Examples:\n", "Beispiele:\n");
        for (const auto& e : c.examples) {
            out += "  " + std::string(e.commandLine) + "\n";
            out += fill(e.text.str(), 6);
        }
    }
    return out;
}

}  // namespace zerlino::cli
