import com.healthmarketscience.jackcess.*;
import java.io.File;
import java.util.*;

// Reads every index of every table of two databases through Jackcess's
// index cursors and compares the rows' order: the file as it was, and the
// file whose indexes index_check rebuilt with the writer's pages.
public class ReadIndexes {
  static List<String> walk(Index idx) throws Exception {
    List<String> out = new ArrayList<>();
    Cursor c = CursorBuilder.createCursor(idx);
    for (Row r : c) out.add(r.getId().toString());
    return out;
  }
  public static void main(String[] args) throws Exception {
    Database a = new DatabaseBuilder(new File(args[0])).setReadOnly(true).open();
    Database b = new DatabaseBuilder(new File(args[1])).setReadOnly(true).open();
    int same = 0, differ = 0; long rows = 0;
    for (String name : a.getTableNames()) {
      Table ta = a.getTable(name), tb = b.getTable(name);
      for (Index ia : ta.getIndexes()) {
        Index ib = tb.getIndex(ia.getName());
        List<String> wa = walk(ia), wb = walk(ib);
        if (wa.equals(wb) && wa.size() == ta.getRowCount()) { ++same; rows += wb.size(); }
        else { ++differ; System.out.println(name + "." + ia.getName() + ": " + wa.size() + " vs " + wb.size() + " of " + ta.getRowCount()); }
      }
    }
    System.out.println(same + " indexes read the same (" + rows + " rows), " + differ + " differ");
    System.exit(differ == 0 ? 0 : 1);
  }
}
