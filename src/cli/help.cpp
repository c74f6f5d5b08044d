#include "cli/help.h"

#include "cli/text.h"

namespace zerlino::cli {

namespace {

std::string runOptions() {
    return tr(
        "Run options (this run only; the settings file stays as it is):\n"
        "  --remove-blank, --keep-blank    leave blank pages out, or keep them\n"
        "  --tolerance N                   blank-page tolerance, 0 to 100\n"
        "  --correct-orientation, --no-correct-orientation\n"
        "                                  straighten turned pages, or not\n"
        "  --smart-rename, --no-smart-rename\n"
        "                                  name documents after their content, or not\n"
        "  --conflict MODE                 when a file exists: rename, timestamp, skip, overwrite\n"
        "  --search-words LIST             comma-separated words that start a document\n"
        "  --tray-routing, --no-tray-routing\n"
        "                                  route documents to the tray folders, or not\n",
        "Lauf-Optionen (nur für diesen Lauf; die Einstellungsdatei bleibt, wie sie ist):\n"
        "  --remove-blank, --keep-blank    leere Seiten weglassen oder behalten\n"
        "  --tolerance N                   Toleranz der Leerseiten-Erkennung, 0 bis 100\n"
        "  --correct-orientation, --no-correct-orientation\n"
        "                                  gedrehte Seiten ausrichten oder nicht\n"
        "  --smart-rename, --no-smart-rename\n"
        "                                  Dokumente nach ihrem Inhalt benennen oder nicht\n"
        "  --conflict MODUS                wenn eine Datei existiert: rename, timestamp, skip, overwrite\n"
        "  --search-words LISTE            kommagetrennte Suchwörter, die ein Dokument beginnen\n"
        "  --tray-routing, --no-tray-routing\n"
        "                                  Dokumente in die Ablage-Ordner leiten oder nicht\n");
}

std::string modeOptions() {
    return tr(
        "  --mode M          auto (default), text, qr, stempel, ocr, or several joined by\n"
        "                    commas (text,qr); pages alone splits every N pages\n"
        "  --pages N         pages per document for --mode pages; alone it means --mode pages\n",
        "  --mode M             auto (Vorgabe), text, qr, stempel, ocr oder mehrere mit\n"
        "                       Komma (text,qr); pages allein trennt alle N Seiten\n"
        "  --pages N            Seiten pro Dokument für --mode pages; allein heißt es --mode pages\n");
}

}  // namespace

const std::vector<std::string_view>& commandNames() {
    static const std::vector<std::string_view> names{"analyze", "split",  "batch", "watch", "duplex",
                                                     "separator-sheets", "config", "serve", "call",  "help"};
    return names;
}

std::string overviewHelp() {
    return tr(
        "usage: zerlino [--config-path DIR] [-q | -v] <command> [options] [arguments]\n"
        "\n"
        "Splits scanned batches into their documents, from a terminal or a script.\n"
        "\n"
        "Commands:\n"
        "  analyze FILE               show the documents found in FILE\n"
        "  split FILE                 analyse FILE and write its documents\n"
        "  batch DIR                  split every PDF lying in DIR\n"
        "  watch DIR                  split every PDF dropped into DIR, until Ctrl-C\n"
        "  duplex FRONT BACK          merge front and back sides into one PDF\n"
        "  ocr FILE                   add a searchable text layer\n"
        "  separator-sheets -o FILE   write the printable separator sheets\n"
        "  config get|set|path|show   read or change the settings\n"
        "  serve                      the user interface in a browser, without a window\n"
        "  call OPERATION [JSON ...]  run one operation, print its JSON result\n"
        "  help [COMMAND]             this text, or the options of a command\n"
        "\n"
        "Global options:\n"
        "  --config-path DIR   settings folder instead of ~/.config/PDF-Zerlino\n"
        "  -q, --quiet         errors only\n"
        "  -v, --verbose       also the debug lines\n"
        "  -h, --help          help\n"
        "\n"
        "Exit status: 0 success, 1 failure, 2 usage error.\n"
        "'zerlino help COMMAND' shows the options of a command.\n",
        "Aufruf: zerlino [--config-path ORDNER] [-q | -v] <Befehl> [Optionen] [Argumente]\n"
        "\n"
        "Trennt gescannte Stapel in ihre Dokumente, im Terminal oder in einem Skript.\n"
        "\n"
        "Befehle:\n"
        "  analyze DATEI              die in DATEI gefundenen Dokumente zeigen\n"
        "  split DATEI                DATEI analysieren und ihre Dokumente schreiben\n"
        "  batch ORDNER               jede PDF in ORDNER trennen\n"
        "  watch ORDNER               jede in ORDNER abgelegte PDF trennen, bis Strg+C\n"
        "  duplex VORNE HINTEN        Vorder- und Rückseiten zu einer PDF zusammenführen\n"
        "  ocr DATEI                  eine durchsuchbare Textebene hinzufügen\n"
        "  separator-sheets -o DATEI  die druckbaren Trennblätter schreiben\n"
        "  config get|set|path|show   Einstellungen lesen oder ändern\n"
        "  serve                      die Oberfläche im Browser, ohne Fenster\n"
        "  call OPERATION [JSON ...]  eine Operation ausführen, ihr JSON-Ergebnis ausgeben\n"
        "  help [BEFEHL]              dieser Text oder die Optionen eines Befehls\n"
        "\n"
        "Allgemeine Optionen:\n"
        "  --config-path ORDNER  Einstellungsordner statt ~/.config/PDF-Zerlino\n"
        "  -q, --quiet           nur Fehler\n"
        "  -v, --verbose         auch die Debug-Zeilen\n"
        "  -h, --help            Hilfe\n"
        "\n"
        "Rückgabewert: 0 Erfolg, 1 Fehler, 2 falscher Aufruf.\n"
        "'zerlino help BEFEHL' zeigt die Optionen eines Befehls.\n");
}

std::optional<std::string> commandHelp(std::string_view command) {
    if (command == "analyze")
        return tr("usage: zerlino analyze FILE [--mode M] [--pages N] [--json] [run options]\n"
                  "\n"
                  "Analyses FILE and lists the documents found: pages, route, reason, blank and\n"
                  "turned pages, tray folder. Nothing is written.\n"
                  "\n",
                  "Aufruf: zerlino analyze DATEI [--mode M] [--pages N] [--json] [Lauf-Optionen]\n"
                  "\n"
                  "Analysiert DATEI und listet die gefundenen Dokumente: Seiten, Route, Grund,\n"
                  "leere und gedrehte Seiten, Ablage-Ordner. Es wird nichts geschrieben.\n"
                  "\n") +
               modeOptions() +
               tr("  --json            the document list as JSON on standard output\n\n",
                  "  --json               die Dokumentliste als JSON auf der Standardausgabe\n\n") +
               runOptions();
    if (command == "split")
        return tr("usage: zerlino split FILE [-o DIR] [--mode M] [--pages N] [run options]\n"
                  "\n"
                  "Analyses FILE and writes one PDF per document; the files written are listed\n"
                  "on standard output. FILE itself is not changed.\n"
                  "\n"
                  "  -o, --output DIR  output folder (default: defaultOutputFolder of the settings)\n",
                  "Aufruf: zerlino split DATEI [-o ORDNER] [--mode M] [--pages N] [Lauf-Optionen]\n"
                  "\n"
                  "Analysiert DATEI und schreibt eine PDF pro Dokument; die geschriebenen Dateien\n"
                  "stehen danach auf der Standardausgabe. DATEI selbst bleibt unverändert.\n"
                  "\n"
                  "  -o, --output ORDNER  Ausgabeordner (Vorgabe: defaultOutputFolder der Einstellungen)\n") +
               modeOptions() + "\n" + runOptions();
    if (command == "batch")
        return tr("usage: zerlino batch DIR [-o DIR] [--mode M] [--pages N] [run options]\n"
                  "\n"
                  "Splits every PDF lying in DIR (not in its subfolders), in name order. A file\n"
                  "that fails is reported and the run goes on; the exit status is then 1.\n"
                  "\n"
                  "  -o, --output DIR  output folder (default: defaultOutputFolder of the settings)\n",
                  "Aufruf: zerlino batch ORDNER [-o ORDNER] [--mode M] [--pages N] [Lauf-Optionen]\n"
                  "\n"
                  "Trennt jede PDF in ORDNER (nicht in Unterordnern), nach Namen geordnet. Eine\n"
                  "Datei mit Fehler wird gemeldet, der Lauf geht weiter; der Rückgabewert ist dann 1.\n"
                  "\n"
                  "  -o, --output ORDNER  Ausgabeordner (Vorgabe: defaultOutputFolder der Einstellungen)\n") +
               modeOptions() + "\n" + runOptions();
    if (command == "watch")
        return tr("usage: zerlino watch DIR [-o DIR] [--mode M] [--pages N] [run options]\n"
                  "\n"
                  "Watches DIR and splits every PDF that arrives there once it is complete. Files\n"
                  "already there are left alone. Ctrl-C (or SIGTERM) stops after the file in hand.\n"
                  "\n"
                  "  -o, --output DIR  output folder (default: defaultOutputFolder of the settings)\n",
                  "Aufruf: zerlino watch ORDNER [-o ORDNER] [--mode M] [--pages N] [Lauf-Optionen]\n"
                  "\n"
                  "Überwacht ORDNER und trennt jede dort ankommende PDF, sobald sie vollständig ist.\n"
                  "Vorhandene Dateien bleiben liegen. Strg+C (oder SIGTERM) beendet nach der\n"
                  "gerade bearbeiteten Datei.\n"
                  "\n"
                  "  -o, --output ORDNER  Ausgabeordner (Vorgabe: defaultOutputFolder der Einstellungen)\n") +
               modeOptions() + "\n" + runOptions();
    if (command == "duplex")
        return tr("usage: zerlino duplex FRONT BACK [-o OUT] [--no-reverse] [--rotate-back | --no-rotate-back]\n"
                  "\n"
                  "Interleaves the front sides and the back sides of a one-sided scan into one PDF\n"
                  "named FRONT_Beidseitig.pdf.\n"
                  "\n"
                  "  -o, --output OUT  a folder, or a file name ending in .pdf (default: the\n"
                  "                    defaultOutputFolder of the settings, else FRONT's folder)\n"
                  "  --no-reverse      take the back pages in the order scanned (default: reversed)\n"
                  "  --rotate-back     turn every back page by 180 degrees (default: rotateBack setting)\n"
                  "  --no-rotate-back  do not turn the back pages\n",
                  "Aufruf: zerlino duplex VORNE HINTEN [-o AUSGABE] [--no-reverse] [--rotate-back | --no-rotate-back]\n"
                  "\n"
                  "Führt die Vorder- und Rückseiten eines einseitigen Scans zu einer PDF zusammen,\n"
                  "genannt VORNE_Beidseitig.pdf.\n"
                  "\n"
                  "  -o, --output AUSGABE  ein Ordner oder ein Dateiname auf .pdf (Vorgabe: der\n"
                  "                        defaultOutputFolder der Einstellungen, sonst der Ordner von VORNE)\n"
                  "  --no-reverse          Rückseiten in gescannter Reihenfolge (Vorgabe: umgekehrt)\n"
                  "  --rotate-back         jede Rückseite um 180 Grad drehen (Vorgabe: Einstellung rotateBack)\n"
                  "  --no-rotate-back      Rückseiten nicht drehen\n");
    if (command == "ocr")
        return tr("usage: zerlino ocr FILE [-o OUT]\n"
                  "\n"
                  "Recognises the text of every page and adds it as an invisible, searchable text\n"
                  "layer. Without -o, FILE is replaced by the result.\n"
                  "\n"
                  "  -o, --output OUT  write the result to OUT and leave FILE as it is\n",
                  "Aufruf: zerlino ocr DATEI [-o AUSGABE]\n"
                  "\n"
                  "Erkennt den Text jeder Seite und legt ihn als unsichtbare, durchsuchbare\n"
                  "Textebene hinzu. Ohne -o wird DATEI durch das Ergebnis ersetzt.\n"
                  "\n"
                  "  -o, --output AUSGABE  das Ergebnis nach AUSGABE schreiben, DATEI bleibt unverändert\n");
    if (command == "separator-sheets")
        return tr("usage: zerlino separator-sheets -o FILE\n"
                  "\n"
                  "Writes the printable separator sheets (8 A4 pages: the separator sheet twice,\n"
                  "then the tray sheets 1 to 6) to FILE.\n",
                  "Aufruf: zerlino separator-sheets -o DATEI\n"
                  "\n"
                  "Schreibt die druckbaren Trennblätter (8 A4-Seiten: das Trennblatt zweimal,\n"
                  "dann die Ablage-Blätter 1 bis 6) nach DATEI.\n");
    if (command == "config")
        return tr("usage: zerlino config get KEY\n"
                  "       zerlino config set KEY VALUE\n"
                  "       zerlino config path\n"
                  "       zerlino config show\n"
                  "\n"
                  "Reads or changes the active settings file. KEY is a member of config.json such\n"
                  "as defaultOutputFolder or removeBlankPages; VALUE is taken as text for text\n"
                  "members and as JSON (true, 5, [...]) for the others.\n",
                  "Aufruf: zerlino config get SCHLÜSSEL\n"
                  "        zerlino config set SCHLÜSSEL WERT\n"
                  "        zerlino config path\n"
                  "        zerlino config show\n"
                  "\n"
                  "Liest oder ändert die aktive Einstellungsdatei. SCHLÜSSEL ist ein Eintrag von\n"
                  "config.json wie defaultOutputFolder oder removeBlankPages; WERT gilt bei\n"
                  "Text-Einträgen als Text, sonst als JSON (true, 5, [...]).\n");
    if (command == "serve")
        return tr("usage: zerlino serve [--port P] [--no-open]\n"
                  "\n"
                  "Serves the user interface on 127.0.0.1 and prints its address; stops on Ctrl-C.\n"
                  "\n"
                  "  --port P    port to listen on (default: a free one)\n"
                  "  --no-open   do not open the address in a browser\n",
                  "Aufruf: zerlino serve [--port P] [--no-open]\n"
                  "\n"
                  "Stellt die Oberfläche auf 127.0.0.1 bereit und gibt ihre Adresse aus; Ende mit Strg+C.\n"
                  "\n"
                  "  --port P    Port (Vorgabe: ein freier)\n"
                  "  --no-open   die Adresse nicht im Browser öffnen\n");
    if (command == "call")
        return tr("usage: zerlino call OPERATION [JSON argument ...]\n"
                  "\n"
                  "Runs one operation of the program with JSON arguments and prints its JSON\n"
                  "result; events are printed as JSON lines on standard error.\n",
                  "Aufruf: zerlino call OPERATION [JSON-Argument ...]\n"
                  "\n"
                  "Führt eine Operation des Programms mit JSON-Argumenten aus und gibt ihr\n"
                  "JSON-Ergebnis aus; Ereignisse erscheinen als JSON-Zeilen auf der Standardfehlerausgabe.\n");
    if (command == "help")
        return tr("usage: zerlino help [COMMAND]\n", "Aufruf: zerlino help [BEFEHL]\n");
    return std::nullopt;
}

}  // namespace zerlino::cli
