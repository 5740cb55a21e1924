import com.healthmarketscience.jackcess.*;
import java.io.File;
import java.math.BigDecimal;
import java.util.*;

// A Jet 4 database written by Jackcess with an ascending, a descending and a
// two-column index on a column of every indexable type, and rows of many
// values: every UTF-16 code unit in a text, surrogate pairs, accents, control
// characters, trailing spaces, long memos; numbers across their ranges;
// nulls. tools/index_check/run.sh compares the writer's keys with its index
// entries.
public class MakeKeysDatabase {
  public static void main(String[] args) throws Exception {
    File f = new File(args[0]);
    f.delete();
    Database db = DatabaseBuilder.create(Database.FileFormat.V2000, f);
    Random r = new Random(5);
    // One table per type, an ascending and a descending index on its column.
    Object[][] types = {
      {DataType.BYTE}, {DataType.INT}, {DataType.LONG}, {DataType.MONEY}, {DataType.FLOAT}, {DataType.DOUBLE},
      {DataType.SHORT_DATE_TIME}, {DataType.GUID}, {DataType.BOOLEAN}, {DataType.BINARY}, {DataType.NUMERIC}, {DataType.TEXT}, {DataType.MEMO}
    };
    for (Object[] t : types) {
      DataType type = (DataType) t[0];
      ColumnBuilder cb = new ColumnBuilder("v", type);
      if (type == DataType.NUMERIC) { cb.setPrecision(18); cb.setScale(4); }
      if (type == DataType.BINARY) cb.setLength(40);
      Table table = new TableBuilder("T_" + type.name())
        .addColumn(new ColumnBuilder("id", DataType.LONG))
        .addColumn(cb)
        .addIndex(new IndexBuilder("asc").addColumns("v"))
        .addIndex(new IndexBuilder("desc").addColumns(false, "v"))
        .addIndex(new IndexBuilder("multi").addColumns(false, "v").addColumns(true, "id"))
        .toTable(db);
      List<Object[]> rows = new ArrayList<>();
      int n = 0;
      if (type == DataType.TEXT || type == DataType.MEMO) {
        // every code unit but the surrogates, between two letters, and alone
        for (int c = 1; c < 0x10000; ++c) {
          if (c >= 0xD800 && c <= 0xDFFF) continue;
          if (type == DataType.MEMO && c % 7 != 0) continue;
          rows.add(new Object[]{n++, "a" + (char) c + "b"});
          if (c % 3 == 0) rows.add(new Object[]{n++, String.valueOf((char) c)});
        }
        // surrogate pairs, random mixtures, trailing spaces, long texts
        for (int i = 0; i < 3000; ++i) {
          StringBuilder sb = new StringBuilder();
          int len = r.nextInt(i % 10 == 0 && type == DataType.MEMO ? 300 : i % 10 == 0 ? 120 : 12);
          for (int k = 0; k < len; ++k) {
            int kind = r.nextInt(6);
            if (kind == 0) sb.append((char) (32 + r.nextInt(95)));
            else if (kind == 1) sb.append((char) (0xA0 + r.nextInt(0x160)));
            else if (kind == 2) sb.append((char) (1 + r.nextInt(31)));
            else if (kind == 3) sb.appendCodePoint(0x10000 + r.nextInt(0x10000));
            else if (kind == 4) sb.append((char) (0x300 + r.nextInt(0x70)));
            else sb.append((char) (1 + r.nextInt(0xD7FF)));
          }
          if (i % 5 == 0) sb.append("   ");
          rows.add(new Object[]{n++, sb.toString()});
        }
        // the samples of tests/jetwriter/index_keys_test.cpp
        String[] samples = {"\u00c6r\u00f8 \u03a9mega", "na\u00efve caf\u00e9", "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8",
            "a\u0301e\u0308", "x\ud83d\ude00y", "tab\tand\u0001ctl", "\ufb01 \u00df", "\u01c5\u01c4-\u2013\u00bd"};
        for (String sample : samples)
          rows.add(new Object[]{n++, sample});
        rows.add(new Object[]{n++, null});
        rows.add(new Object[]{n++, ""});
      } else {
        for (int i = 0; i < 2000; ++i) {
          Object v;
          switch (type) {
            case BYTE: v = (byte) r.nextInt(256); break;
            case INT: v = (short) r.nextInt(65536); break;
            case LONG: v = r.nextInt(); break;
            case MONEY: v = BigDecimal.valueOf(r.nextLong() / 1000, 4); break;
            case FLOAT: v = (float) ((r.nextDouble() - 0.5) * Math.pow(10, r.nextInt(60) - 30)); break;
            case DOUBLE: v = (r.nextDouble() - 0.5) * Math.pow(10, r.nextInt(600) - 300); break;
            case SHORT_DATE_TIME: v = new Date((long) ((r.nextDouble() - 0.3) * 8e12)); break;
            case GUID: v = "{" + new UUID(r.nextLong(), r.nextLong()).toString().toUpperCase() + "}"; break;
            case BOOLEAN: v = r.nextBoolean(); break;
            case BINARY: { byte[] b = new byte[r.nextInt(41)]; r.nextBytes(b); v = b; break; }
            case NUMERIC: v = BigDecimal.valueOf(r.nextLong() % 100000000000000L, 4); break;
            default: v = null;
          }
          if (i % 97 == 0 && type != DataType.BOOLEAN) v = null;
          rows.add(new Object[]{n++, v});
        }
      }
      table.addRows(rows);
      System.out.println(table.getName() + ": " + rows.size() + " rows");
    }
    db.close();
  }
}
