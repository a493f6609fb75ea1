-- compiled by velmoric for model: marts.finance.fct_gl_balances
-- do not edit: this file is generated

with gl_entries as (
    select * from __ref('stg_erp__gl_entries')
),
accounts as (
    select * from __ref('stg_erp__chart_of_accounts')
),
periods as (
    select * from __ref('util_fiscal_periods')
),

entry_periods as (
    select
        e.entry_id,
        e.account_code,
        e.entity_code,
        p.fiscal_year,
        p.fiscal_period,
        p.period_end_date,
        e.debit_amount - e.credit_amount as net_amount
    from gl_entries e
    join periods p on e.posting_date between p.period_start_date and p.period_end_date
    where e.is_posted
)

select
    ep.entity_code,
    ep.account_code,
    a.account_name,
    a.account_type,
    ep.fiscal_year,
    ep.fiscal_period,
    ep.period_end_date,
    sum(ep.net_amount) as period_movement,
    sum(sum(ep.net_amount)) over (
        partition by ep.entity_code, ep.account_code
        order by ep.fiscal_year, ep.fiscal_period
        rows between unbounded preceding and current row
    ) as closing_balance,
    iff(a.account_type in ('revenue', 'expense'),
        sum(sum(ep.net_amount)) over (
            partition by ep.entity_code, ep.account_code, ep.fiscal_year
            order by ep.fiscal_period
        ),
        null) as year_to_date
from entry_periods ep
join accounts a on a.account_code = ep.account_code
group by 1, 2, 3, 4, 5, 6, 7
;
