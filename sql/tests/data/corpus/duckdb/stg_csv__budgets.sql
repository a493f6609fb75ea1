select
    * exclude (notes, "Owner Email"),
    columns('^q[1-4]_amount$')::decimal(14, 2),
    regexp_extract(cost_center, '^(\d{4})-', 1) as cost_center_code,
    string_split(tags, ';') as tag_list,
    try_cast(fiscal_year as integer) as fiscal_year_int
from read_csv_auto('seeds/budgets_*.csv', header = true, delim = ',')
where coalesce(trim(cost_center), '') <> ''
